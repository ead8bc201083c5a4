// A small W3C WebDriver client over fetch, enough to drive the program through
// WebKitGTK's WebDriver.

export class WebDriverError extends Error {}

export class Session {
  constructor(
    readonly base: string,
    readonly id: string,
  ) {}

  private async call<T>(method: string, path: string, body?: unknown): Promise<T> {
    const res = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = (await res.json()) as { value: T & { error?: string; message?: string } };
    if (!res.ok) throw new WebDriverError(`${method} ${path}: ${json.value?.error}: ${json.value?.message}`);
    return json.value;
  }

  /** Runs `body` as a function in the page; `arguments` holds `args`. */
  execute<T = unknown>(body: string, ...args: unknown[]): Promise<T> {
    return this.call<T>("POST", "/execute/sync", { script: body, args });
  }

  /** Runs `body` with a callback as its last argument; resolves with what it is given. */
  executeAsync<T = unknown>(body: string, ...args: unknown[]): Promise<T> {
    return this.call<T>("POST", "/execute/async", { script: body, args });
  }

  /** Awaits the promise that `expression` gives and answers {ok, value} or {ok: false, error}. */
  async evaluate<T = unknown>(expression: string): Promise<{ ok: boolean; value?: T; error?: unknown }> {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       Promise.resolve().then(() => (${expression})).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error: error instanceof Error ? error.message : error }));`,
    );
  }

  async screenshot(): Promise<Buffer> {
    return Buffer.from(await this.call<string>("GET", "/screenshot"), "base64");
  }

  windowRect(): Promise<{ x: number; y: number; width: number; height: number }> {
    return this.call("GET", "/window/rect");
  }

  async find(css: string): Promise<string> {
    const el = await this.call<Record<string, string>>("POST", "/element", { using: "css selector", value: css });
    return Object.values(el)[0];
  }

  click(elementId: string): Promise<unknown> {
    return this.call("POST", `/element/${elementId}/click`, {});
  }

  actions(actions: unknown[]): Promise<unknown> {
    return this.call("POST", "/actions", { actions });
  }

  async close(): Promise<void> {
    await fetch(`${this.base}/session/${this.id}`, { method: "DELETE" }).catch(() => undefined);
  }
}

export async function newSession(base: string, capabilities: Record<string, unknown>): Promise<Session> {
  const res = await fetch(`${base}/session`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ capabilities: { alwaysMatch: capabilities } }),
  });
  const json = (await res.json()) as { value: { sessionId?: string; error?: string; message?: string } };
  if (!res.ok || !json.value.sessionId) {
    throw new WebDriverError(`new session: ${json.value.error}: ${json.value.message}`);
  }
  return new Session(base, json.value.sessionId);
}
