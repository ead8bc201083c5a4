import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { createServer, type IncomingHttpHeaders } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { createFolder, createProject, createRequest } from "../../../workspace/model";
import { warningLines } from "../../alerts";
import { parseImport, serializeExport } from "../../pipeline";
import { shown, type WarningItem } from "../../warnings";
import { detectCurl, splitUrl } from "./read";
import { concatQuoted, quote, splitCommands } from "./shell";

const one = (text: string) => parseImport(text, { formatId: "curl" });
const req = (text: string) => one(text).nodes[0];

interface Arrival {
  method: string;
  url: string;
  headers: IncomingHttpHeaders;
  body: string;
}

/**
 * Runs each script with the shell (in `cwd`), its "URL" replaced by a loopback server's:
 * answers what the server received, in order. A script that fails fails the test.
 */
async function runByCurl(scripts: readonly string[], { env = {}, cwd, shell = "sh" }: { env?: Record<string, string>; cwd?: string; shell?: string } = {}): Promise<Arrival[]> {
  const seen: Arrival[] = [];
  const server = createServer((rq, rs) => {
    const arrival: Arrival = { method: rq.method!, url: rq.url!, headers: rq.headers, body: "" };
    rq.setEncoding("latin1");
    rq.on("data", (c: string) => (arrival.body += c));
    rq.on("end", () => {
      seen.push(arrival);
      rs.end();
    });
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", () => r()));
  const base = `http://127.0.0.1:${(server.address() as { port: number }).port}`;
  try {
    for (const script of scripts) {
      const status = await new Promise<number | null>((resolve) => {
        const child = spawn(shell, ["-c", script.replace(/URL/g, base)], { cwd, env: { ...process.env, NO_PROXY: "127.0.0.1", http_proxy: "", ...env }, stdio: "ignore" });
        child.on("exit", resolve);
      });
      expect(status, script).toBe(0);
    }
  } finally {
    server.close();
  }
  return seen;
}

/** A multipart body with its boundary, which each sender draws afresh, as "B". */
function multipart(a: Arrival): string {
  const type = String(a.headers["content-type"]);
  return a.body.split(type.slice(type.indexOf("boundary=") + "boundary=".length)).join("B");
}

describe("splitting", () => {
  it.each([
    ["backslash continuations", "curl \\\n  -H 'a: b' \\\r\n  https://x.io", [["curl", "-H", "a: b", "https://x.io"]]],
    ["caret continuations", "curl ^\n  -H \"a: b\" ^\n  https://x.io", [["curl", "-H", "a: b", "https://x.io"]]],
    ["backtick continuations", "curl.exe `\n  https://x.io", [["curl.exe", "https://x.io"]]],
    ["&& and lines", "curl a && curl b\ncurl c; curl d || curl e", [["curl", "a"], ["curl", "b"], ["curl", "c"], ["curl", "d"], ["curl", "e"]]],
    ["lone & and |", "curl a&b|c", [["curl", "a&b|c"]]],
    ["single quotes keep backslashes", "curl 'C:\\dir\\f' x", [["curl", "C:\\dir\\f", "x"]]],
    ["double-quote escapes", 'curl "a\\"b" "a\\db" "\\$x"', [["curl", 'a"b', "a\\db", "$x"]]],
    ["ANSI-C quotes", "curl $'a\\nb\\tc\\'d'", [["curl", "a\nb\tc'd"]]],
    ["bare backslash", "curl a\\ b", [["curl", "a b"]]],
    ["adjacent runs and empty words", "curl a'b'\"c\" ''", [["curl", "abc", ""]]],
    ["unterminated quote", "curl 'abc", [["curl", "abc"]]],
    ["command prompt quoting", 'curl ^"https://x.io/?a=1^&b=2^" -d ^"^{^\\^"k^\\^":1^}^"', [["curl", "https://x.io/?a=1&b=2", "-d", '{"k":1}']]],
    ["backslash-newline inside single quotes is text", "curl -d 'a\\\nb' x", [["curl", "-d", "a\\\nb", "x"]]],
  ])("%s", (_label, text, words) => {
    expect(splitCommands(text)).toEqual(words);
  });

  it.each([
    ["$ curl https://x.io", 0.95],
    ["sudo curl https://x.io", 0.95],
    ["/usr/bin/curl https://x.io", 0.95],
    ["CURL https://x.io", 0.95],
    ["description: try it with curl or a browser", 0],
    ["echo curl https://x.io", 0],
    ["   ", 0],
  ])("detects %j", (text, score) => expect(detectCurl(text)).toBe(score));
});

describe("reading", () => {
  it.each([
    ["https://api.example.com/v1/users?q=a%20b&flag#x", { origin: "https://api.example.com", path: "/v1/users", query: "q=a%20b&flag", rows: [{ key: "q", value: "a b", enabled: true }, { key: "flag", value: "", enabled: true }] }],
    ["api.example.com/users", { origin: "http://api.example.com", path: "/users", query: "", rows: [] }],
    ["localhost:8080", { origin: "http://localhost:8080", path: "/", query: "", rows: [] }],
    ["/relative?%zz=1", { origin: "", path: "/relative", query: "%zz=1", rows: [{ key: "%zz", value: "1", enabled: true }] }],
    ["  ", { origin: "", path: "/", query: "", rows: [] }],
  ])("splitUrl(%j)", (url, expected) => expect(splitUrl(url)).toEqual(expected));

  it.each([
    ["-o out.json before the URL is curl's output, not the URL", "curl -o out.json https://x.io/a", { baseUrl: "https://x.io", endpoint: "/a" }],
    ["-x, --connect-timeout take their values", "curl -x http://proxy:3128 --connect-timeout 5 https://x.io/a", { baseUrl: "https://x.io", endpoint: "/a" }],
    ["-sL keeps -L", "curl -sL https://x.io", { followRedirects: true }],
    ["-XPOST glued", "curl -XPOST https://x.io", { method: "POST" }],
    ["no -L: redirects off", "curl https://x.io", { followRedirects: false, method: "GET", name: "GET /" }],
    ["-I", "curl -I https://x.io/a/b/", { method: "HEAD", name: "HEAD /b" }],
    ["-k and -m 2.5", "curl -k -m 2.5 https://x.io", { insecureSsl: true, timeoutEnabled: true, timeoutMs: 2500 }],
    ["--url", "curl --url=https://x.io/u", { endpoint: "/u" }],
    ["-G with data", "curl -G -d q=1 https://x.io/s", { method: "GET", endpoint: "/s?q=1", params: [{ key: "q", value: "1" }], body: "" }],
    ["brace data, no content type", "curl https://x.io -d '{\"a\":1}'", { method: "POST", bodyType: "json", body: '{"a":1}' }],
    ["pairs", "curl https://x.io -d a=1&b=2", { bodyType: "x-www-form-urlencoded", urlEncodedFields: [{ key: "a", value: "1" }, { key: "b", value: "2" }] }],
    ["declared type wins", "curl https://x.io -H 'Content-Type: text/csv' -d a,b", { bodyType: "raw", rawMime: "text/csv", body: "a,b" }],
    ["--data-raw never reads files", "curl https://x.io --data-raw @me", { bodyType: "raw", body: "@me" }],
    ["--json", "curl https://x.io --json '{}'", { bodyType: "json", headers: [{ key: "Content-Type" }, { key: "Accept" }] }],
    ["empty header", "curl https://x.io -H 'X-Empty;'", { headers: [{ key: "X-Empty", value: "" }] }],
    ["cookie, agent, referer", "curl https://x.io -b a=1 -A ua -e r", { headers: [{ key: "Cookie", value: "a=1" }, { key: "User-Agent", value: "ua" }, { key: "Referer", value: "r" }] }],
    ["query reference", "curl 'https://x.io/a?t={{token}}'", { endpoint: "/a?t={{token}}" }],
  ])("%s", (_label, text, fields) => {
    expect(req(text)).toMatchObject(fields);
  });

  it("keeps -u as the request's own Basic credential unless an Authorization header exists", () => {
    expect(req("curl -u alice:pw:x https://x.io")).toMatchObject({ authMode: "request", auth: { authType: "basic", username: "alice", value: "pw:x" }, headers: [] });
    expect(req("curl -u alice:pw -H 'authorization: x' https://x.io")).toMatchObject({ authMode: "none", headers: [{ key: "authorization" }] });
    // A command names every credential it sends: nothing comes from the project.
    expect(req("curl https://x.io").authMode).toBe("none");
  });

  // Each as curl puts it on the wire: the endpoint keeps the query text curl sends, and
  // rows hold what a server's form parser reads, so the sender's encoding gives it back.
  it.each([
    ["pre-encoded pairs go as written", "curl https://x.io/p -d 'q=a%20b&r=x+y'", { method: "POST", bodyType: "raw", body: "q=a%20b&r=x+y", rawMime: "application/x-www-form-urlencoded" }],
    ["-G appends the data as written", "curl -G 'https://x.io/g?t=1' -d 'q=a%20b&r=x+y' --data-urlencode 'z=1 2'", { endpoint: "/g?t=1&q=a%20b&r=x+y&z=1+2", params: [{ key: "t", value: "1" }, { key: "q", value: "a b" }, { key: "r", value: "x y" }, { key: "z", value: "1 2" }] }],
    ["--url-query is appended, encoded unless it starts with '+'", "curl 'https://x.io/q?t=1' --url-query 'b=x y' --url-query '+c=%41'", { method: "GET", endpoint: "/q?t=1&b=x+y&c=%41", params: [{ key: "t" }, { key: "b", value: "x y" }, { key: "c", value: "A" }] }],
    ["a URL query is sent as written", "curl 'https://x.io/u?r=x+y&s=%2B'", { endpoint: "/u?r=x+y&s=%2B", params: [{ key: "r", value: "x y" }, { key: "s", value: "+" }] }],
    ["--data-urlencode without a name", "curl https://x.io/p --data-urlencode 'hello world'", { bodyType: "raw", body: "hello+world", rawMime: "application/x-www-form-urlencoded" }],
    ["--data-urlencode: '=' before '@' names the field", "curl https://x.io/p --data-urlencode 'a@b=c d'", { bodyType: "raw", body: "a@b=c+d" }],
    ["data in command order", "curl https://x.io/p --data-urlencode 'a=1 2' -d b=3", { urlEncodedFields: [{ key: "a", value: "1 2" }, { key: "b", value: "3" }] }],
    ["text without a type goes as curl labels it", "curl https://x.io/p -d 'hello world'", { bodyType: "raw", body: "hello world", rawMime: "application/x-www-form-urlencoded" }],
    ["a declared form type keeps text that is not pairs", "curl https://x.io/p -H 'Content-Type: application/x-www-form-urlencoded' -d '=x'", { bodyType: "raw", body: "=x" }],
  ])("%s", (_label, text, fields) => {
    expect(req(text)).toMatchObject(fields);
  });

  // curl sends -d data byte for byte: rows only where the sender writes them back as the same bytes.
  it.each([
    ["a space and brackets", "-d 'a=1&b=two words' -d 'metadata[order_id]=6735'", "a=1&b=two words&metadata[order_id]=6735"],
    ["an escape the sender would write otherwise", "--data-urlencode 'n=~*'", "n=~%2A"],
    ["an empty piece", "-d 'a=1&&b=2'", "a=1&&b=2"],
    ["a name without a value", "-d 'a&b=1'", "a&b=1"],
    ["a declared form type", "-H 'Content-Type: application/x-www-form-urlencoded' -d 'q=a b'", "q=a b"],
  ])("form data with %s goes as written", (_label, args, body) => {
    const r = req(`curl https://x.io/p ${args}`);
    expect(r).toMatchObject({ bodyType: "raw", body, rawMime: "application/x-www-form-urlencoded" });
    expect(r.urlEncodedFields).toEqual([]);
  });

  it("keeps rows where they are sent as the bytes given", () => {
    expect(req("curl https://x.io/p -d a=1 --data-urlencode 'b=x y' -d 'c=%2B'")).toMatchObject({
      bodyType: "x-www-form-urlencoded",
      urlEncodedFields: [{ key: "a", value: "1" }, { key: "b", value: "x y" }, { key: "c", value: "+" }],
    });
  });

  // "Name:" removes a header in curl; "Name;" sends it empty.
  it.each([
    ["curl https://x.io/a -H 'X-Gone:' -H 'X-Empty;' -H 'X-Blank:  '", [{ key: "X-Empty", value: "" }], []],
    ["curl https://x.io/a -H 'Accept:'", [], ['"GET /a" leaves out the Accept header (-H "Accept:"), which Mirevox always sends — it goes out with Mirevox\'s own.']],
    ["curl https://x.io/a -H 'Content-Type:' -d a=1", [], ['"POST /a" leaves out the Content-Type header (-H "Content-Type:"), which Mirevox always sends — it goes out with Mirevox\'s own.']],
    ["curl -X DELETE https://x.io/a -H 'Content-Type:'", [], []],
  ])("header removal: %s", (text, headers, warnings) => {
    const r = one(text);
    expect(r.nodes[0].headers).toMatchObject(headers);
    expect(r.nodes[0].headers).toHaveLength(headers.length);
    expect(r.warnings).toEqual(warnings);
  });

  it.each([
    ['curl -u "$SID:$TOKEN" https://x.io/a', '"GET /a" takes its credential from shell variables ($SID and $TOKEN), which an import cannot read — no credential was imported; set one on the request.'],
    ["curl -u alice https://x.io/a", '"GET /a" gives the user "alice" without a password, which curl would ask for — no credential was imported; set one on the request.'],
    ["curl --digest -u alice:pw https://x.io/a", '"GET /a" asks curl for digest authentication, which Mirevox does not support — no credential was imported; set one on the request.'],
    ["curl -X GET https://x.io/a -H 'Content-Type: application/json' -d '{\"q\":1}'", '"GET /a" is a GET request with a body. Mirevox sends GET without a body, so the body was kept but is not sent.'],
    ["curl https://x.io/a -d '{\"q\":1}'", '"POST /a" sends JSON without a Content-Type, which curl labels application/x-www-form-urlencoded; it was imported as a JSON body and is sent as application/json.'],
  ])("says what it did not keep: %s", (text, warning) => {
    const r = one(text);
    expect(r.warnings).toEqual([warning]);
    expect(r.nodes[0].headers).not.toContainEqual(expect.objectContaining({ key: "Authorization" }));
    expect(r.nodes[0].authMode).toBe("none");
  });

  // What a shell would expand is kept as written and named; single quotes expand nothing.
  it.each([
    ['curl -H "Authorization: Bearer $TOKEN" "https://x.io/a?k=${KEY}" -d "{\\"id\\":\\"$(uuidgen)\\"}"', "$TOKEN, ${KEY} and $(…)"],
    ["curl --header=X-Id:$ID https://x.io/a", "$ID"],
    ['curl https://x.io/a -H "X-A: $A$B$C$D$E" -H "X-F: $F"', "$A, $B, $C and 3 more"],
    ["curl 'https://x.io/a' -d '{\"$match\":{}}' -H 'X-Price: $5'", ""],
    // -u has its own warning; an ignored option's value is not part of the request.
    ["curl -u $U:$P -o $OUT https://x.io/a", ""],
  ])("names the shell expansions of %s", (text, names) => {
    const warnings = one(text).warnings.filter((w) => w.includes("a shell expands"));
    expect(warnings).toEqual(names ? [expect.stringContaining(` uses ${names}, which a shell expands and an import cannot read — kept as written`)] : []);
  });

  it("reads form parts; files are named, never read, and the import says so", () => {
    const r = one("curl https://x.io -F 'doc=@/home/me/report.pdf;type=application/pdf' -F 'note=hi' --form-string 'lit=@x' -F 'b=<notes.txt'");
    expect(r.warnings).toEqual([
      '"POST /" uploads report.pdf and notes.txt in its form; an import carries file names, not contents, so those parts are empty — pick the files on the request before sending.',
    ]);
    expect(r.nodes[0].formData).toMatchObject([
      { key: "doc", partType: "file", fileName: "report.pdf", fileMime: "application/pdf", fileData: "" },
      { key: "note", partType: "text", value: "hi" },
      { key: "lit", partType: "text", value: "@x" },
      { key: "b", partType: "file", fileName: "notes.txt" },
    ]);
  });

  it("warns about files, second URLs and unknown options", () => {
    const r = one("curl https://x.io https://y.io --data-binary @body.json --data-urlencode name@file.txt --data-urlencode 'k=@x' --frobnicate v");
    expect(r.warnings).toEqual([
      'curl option "--frobnicate" has no Mirevox equivalent and was ignored.',
      '"POST /" has a second URL (https://y.io), which was ignored.',
      '"POST /" reads the value of "name" from the file file.txt, which was not imported.',
      '"POST /" reads data from the file body.json, which was not imported — that data was left out.',
    ]);
    expect(r.nodes[0].urlEncodedFields).toMatchObject([{ key: "name", value: "" }, { key: "k", value: "@x" }]);
  });

  // The same request reading several files says so once, naming each.
  it.each([
    ["curl https://x.io/a --data-urlencode @v.txt", '"POST /a" reads a value from the file v.txt, which was not imported.'],
    [
      "curl https://x.io/a --url-query q@q.txt --data-urlencode n@n.txt -d @a.json --json @b.json",
      '"POST /a" reads values from files, which were not imported: "n" from n.txt and "q" from q.txt.',
      '"POST /a" reads data from the files a.json and b.json, which were not imported — that data was left out.',
    ],
  ])("names the request that reads files: %s", (text, ...warnings) => {
    expect(one(text).warnings).toEqual(warnings);
  });

  // Run by the real curl with U, P and T set: what the import keeps is what curl sent, and
  // what curl took from the environment is named instead. Single quotes expand nothing.
  it.each([
    ["-u '$U:$P'", ""],
    ["-u \\$U:'$P'", ""],
    ["--user '$U:$P'", ""],
    ['-u "$U:$P"', "$U and $P"],
    ["-u $U:$P", "$U and $P"],
    ["-u '$U':\"$P\"", "$P"],
    ["-H 'X-T: $T'", ""],
    ["-H $'X-T: $T'", ""],
    ['-H "X-T: $T"', "$T"],
    ["-H X-T:$T", "$T"],
    ["-d '$T'", ""],
    ['-d "a$T"', "$T"],
  ])("reads %s as curl does", async (args, names) => {
    const command = `curl URL/a ${args}`;
    const [sent] = await runByCurl([command], { env: { U: "env-user", P: "env-pass", T: "env-t" }, shell: "bash" });
    const r = one(command.replace("URL", "https://x.io"));
    const node = r.nodes[0] as unknown as { headers: { key: string; value: string }[]; authMode: string; auth: { username: string; value: string }; body: string };
    const header = node.headers.find((h) => h.key === "X-T")?.value;
    const kept = [
      node.authMode === "request" ? `${node.auth.username}:${node.auth.value}` : undefined,
      header,
      node.body === "" ? undefined : node.body,
    ].filter((v) => v !== undefined);
    const basic = sent.headers.authorization?.replace(/^Basic /, "");
    const fromCurl = [basic === undefined ? undefined : atob(basic), sent.headers["x-t"], sent.body === "" ? undefined : sent.body].filter((v) => v !== undefined);
    if (names === "") {
      expect(r.warnings).toEqual([]);
      expect(kept).toEqual(fromCurl);
    } else {
      expect(r.warnings).toEqual([expect.stringContaining(`${args.startsWith("-u") ? "shell variables (" : "uses "}${names}`)]);
      expect(fromCurl.join()).toContain("env-");
      expect(node.authMode).toBe("none");
    }
  });

  it("fails a command without a URL, and reads several commands as a folder", () => {
    expect(() => one("curl -H 'a: b'")).toThrow("That curl command has no URL in it.");
    const r = one("$ curl https://x.io/a && sudo curl -X DELETE https://x.io/b");
    expect(r.scope).toBe("folder");
    expect(r.nodes[0]).toMatchObject({ name: "Imported requests" });
    expect(r.nodes[0].children!.map((c) => c.name)).toEqual(["GET /a", "DELETE /b"]);
    expect(r.nodeCount).toBe(3);
  });

  // As a browser's copy-as-cURL writes one request in its three flavours.
  const posix = `curl 'https://api.example.com/v1/items?page=2' \\
  -H 'accept: application/json' \\
  -H 'content-type: application/json' \\
  -b 'sid=abc' \\
  --data-raw '{"name":"it'\\''s"}' \\
  --compressed`;
  const cmd = `curl ^"https://api.example.com/v1/items?page=2^" ^
  -H ^"accept: application/json^" ^
  -H ^"content-type: application/json^" ^
  -b ^"sid=abc^" ^
  --data-raw ^"^{^\\^"name^\\^":^\\^"it's^\\^"^}^" ^
  --compressed`;
  const powershell = `curl.exe 'https://api.example.com/v1/items?page=2' \`
  -H 'accept: application/json' \`
  -H 'content-type: application/json' \`
  -b 'sid=abc' \`
  --data-raw '{"name":"its"}' \`
  --compressed`;
  it.each([
    ["POSIX", posix, `{"name":"it's"}`],
    ["command prompt", cmd, `{"name":"it's"}`],
    ["PowerShell", powershell, `{"name":"its"}`],
  ])("reads a browser's %s copy", (_label, text, body) => {
    const r = one(text);
    expect(r.warnings).toEqual([]);
    expect(r.nodes[0]).toMatchObject({
      method: "POST",
      baseUrl: "https://api.example.com",
      endpoint: "/v1/items?page=2",
      bodyType: "json",
      body,
      headers: [{ key: "accept" }, { key: "content-type" }, { key: "Cookie", value: "sid=abc" }],
    });
  });
});

const sh = (script: string) => spawnSync("sh", ["-c", script], { encoding: "utf8" });

describe("quoting", () => {
  const hostile = [
    "",
    "plain",
    "it's",
    "'",
    "$(touch /tmp/pwned)",
    "`id`",
    "a b\tc\nd",
    '"$HOME"',
    "\\",
    "; rm -rf /",
    "-n",
    "=cmd",
    "{a,b}",
    "*",
    "~",
    "émoji ✓",
  ];
  it.each(hostile)("a real sh reads %j back exactly", (value) => {
    const r = sh(`printf '%s' ${quote(value)}`);
    expect(r.stdout).toBe(value);
  });

  it("writes plain values bare and concatenates a variable into one argument", () => {
    expect(quote("a-b_c:1/2,3@x%y+z=.")).toBe("a-b_c:1/2,3@x%y+z=.");
    const r = spawnSync("sh", ["-c", `printf '%s|' ${concatQuoted("Authorization: Bearer ", "T")}`], {
      encoding: "utf8",
      env: { ...process.env, T: "s3 cr;et" },
    });
    expect(r.stdout).toBe("Authorization: Bearer s3 cr;et|");
  });
});

function project(fields: Record<string, unknown> = {}) {
  return createProject({
    name: "P",
    baseUrls: [{ id: "b1", name: "Default", value: "https://api.example.com " }],
    tokens: [{ id: "t1", name: "Default", authType: "bearer", username: "", value: "SECRET" }],
    ...fields,
  });
}

describe("export", () => {
  const write = (node: unknown, p: unknown = null) => serializeExport(node, { formatId: "curl", project: p as never });

  it("writes a bare GET as the name line and the command", () => {
    const out = write(createRequest({ name: "List", endpoint: "https://x.io/a", followRedirects: false }));
    expect(out.text).toBe("# List\ncurl https://x.io/a \\\n  --compressed\n");
    expect(out.mime).toBe("text/x-shellscript;charset=utf-8");
    expect(out.warnings).toEqual([]);
  });

  it("references every secret through a variable and never writes one", () => {
    const p = project({
      children: [
        createRequest({
          name: "Create",
          method: "post",
          endpoint: "/users/{id}",
          headers: [
            { id: "h1", key: "authorization", value: "Bearer LEAK1", enabled: true },
            { id: "h2", key: "Proxy-Authorization", value: "Basic LEAK2", enabled: true },
          ],
          body: '{"a":1}',
        }),
      ],
    });
    const text = write(p).text;
    expect(text).not.toMatch(/SECRET|LEAK/);
    expect(text).toBe(
      [
        "# This command reads its credential from the environment rather than",
        "# carrying it, so nothing secret is written to disk or the clipboard.",
        "#   export MIREVOX_TOKEN=…",
        "",
        "# Create",
        "curl https://api.example.com/users/%7Bid%7D \\",
        "  -X POST \\",
        `  -H 'Authorization: Bearer '"$MIREVOX_TOKEN" \\`,
        `  -H 'Proxy-Authorization: Basic '"$MIREVOX_TOKEN" \\`,
        "  -H 'Content-Type: application/json' \\",
        `  --data-raw '{"a":1}' \\`,
        "  --compressed \\",
        "  -L",
        "",
      ].join("\n"),
    );
  });

  it.each([
    [{ authType: "basic", username: "alice", value: "SEKRIT" }, "/a", `-u alice:"$MIREVOX_PASSWORD"`],
    [{ authType: "apikey_query", apiKeyQueryParam: "key", value: "SEKRIT" }, "/a?page=2", `-G --data-urlencode key="$MIREVOX_API_KEY"`],
    [{ authType: "apikey_header", apiKeyHeaderName: "X-Key", value: "SEKRIT" }, "/a", `-H 'X-Key: '"$MIREVOX_API_KEY"`],
    [{ authType: "apikey_cookie", apiKeyCookieName: "sid", value: "SEKRIT" }, "/a", `-H 'Cookie: sid='"$MIREVOX_API_KEY"`],
  ])("credential %#", (token, endpoint, fragment) => {
    const text = write(createRequest({ name: "R", endpoint }), project({ tokens: [{ id: "t", ...token }] })).text;
    expect(text).toContain(fragment);
    expect(text).not.toContain("SEKRIT");
  });

  it("writes no auth for an unknown credential type or authMode none", () => {
    expect(write(createRequest({ endpoint: "/a" }), project({ tokens: [{ id: "t", authType: "hawk", value: "s" }] })).text).not.toContain("MIREVOX");
    expect(write(createRequest({ endpoint: "/a", authMode: "none" }), project()).text).not.toContain("MIREVOX");
  });

  it.each([
    [{ bodyType: "form-data", formData: [{ key: "doc", partType: "file", fileName: "../../.ssh/id_rsa", enabled: true }, { key: "n", partType: "text", value: "@/etc/passwd", enabled: true }] }, [`-F 'doc=@id_rsa;filename="../../.ssh/id_rsa";type=application/octet-stream'`, "--form-string n=@/etc/passwd"], "Content-Type"],
    [{ bodyType: "form-data", formData: [{ key: "doc", partType: "file", fileName: "report.pdf", fileMime: "application/pdf", enabled: true }] }, ["-F 'doc=@report.pdf;type=application/pdf'"], "Content-Type"],
    // A part whose file was never picked: an empty part named "", with the type it has; no file for curl to open.
    [{ bodyType: "form-data", formData: [{ key: "a", partType: "file", fileName: "", fileMime: "", fileData: "", enabled: true }, { key: "b", partType: "file", fileName: "", fileMime: "application/pdf", fileData: "", enabled: true }] }, ["-F 'a=;filename='", "-F 'b=;filename=;type=application/pdf'"], "@"],
    [{ bodyType: "x-www-form-urlencoded", urlEncodedFields: [{ key: "a", value: "@x y", enabled: true }, { key: "off", value: "1", enabled: false }] }, ["--data-urlencode 'a=@x y'"], "off=1"],
    [{ bodyType: "graphql", graphQlQuery: "{ me }", graphQlVariables: "nope" }, [`-H 'Content-Type: application/json'`, `--data-raw '{"query":"{ me }","variables":{}}'`], "operationName"],
    [{ bodyType: "raw", body: "@/etc/passwd", rawMime: "text/csv" }, ["-H 'Content-Type: text/csv'", "--data-raw @/etc/passwd"], "-d "],
    [{ rawBinaryBase64: "AAE=", bodyType: "json", body: "x" }, ["--data-binary @FILE"], "--data-raw"],
    [{ timeoutEnabled: true, timeoutMs: 400, insecureSsl: true, followRedirects: false }, ["-k", "--max-time 1"], "-L"],
  ])("body and settings %#", (fields, present, absent) => {
    const text = write(createRequest({ name: "R", method: "POST", endpoint: "https://x.io/a", ...fields })).text;
    for (const p of present) expect(text).toContain(p);
    expect(text).not.toContain(absent);
  });

  // Each part as the program's sender writes it (libcurl's own part for that name, file name,
  // type and bytes), from the exported command run by the real curl with the files it names.
  it("writes form parts that the real curl sends as the program sends them", async () => {
    const part = (fields: Record<string, unknown>) => ({ id: "f", enabled: true, value: "", ...fields });
    const file = (key: string, fileName: string, fileMime: string, bytes: string) => part({ key, partType: "file", fileName, fileMime, fileData: btoa(bytes) });
    const request = createRequest({
      id: "rq-form",
      name: "Form",
      method: "POST",
      endpoint: "/form",
      baseUrlMode: "custom",
      baseUrl: "URL",
      followRedirects: false,
      bodyType: "form-data",
      formData: [
        file("doc", "", "text/plain; charset=utf-8", ""),
        file("typed", "", 'text/plain; a="x,y;z"', ""),
        file("bytes", "", "application/octet-stream", "hello"),
        file("more", "", "text/csv", "HELLO"),
        file("pdf", 'my "report" (1);x.pdf', "application/pdf", "pdf"),
        part({ key: " t ", partType: "text", value: "@v" }),
        part({ key: 'q"a;b,c', partType: "text", value: "w" }),
        part({ key: "a=b", partType: "text", value: "v" }),
      ],
    });
    const out = write(request);
    expect(out.warnings).toEqual([
      '"Form" has a form part named "a=b", which curl cannot send under that name (it ends a name at "=") — the command leaves it out.',
      '"Form" holds the bytes of its form parts "bytes" and "more" but no file names — the command reads them from files named FILE and FILE2, which you must supply next to the script.',
    ]);
    // Bytes without a file name are read from a file, never sent as an empty part.
    expect(out.text).toContain("-F 'bytes=@FILE;filename=;type=application/octet-stream'");
    const dir = mkdtempSync(join(tmpdir(), "mirevox-curl-"));
    writeFileSync(join(dir, "FILE"), "hello");
    writeFileSync(join(dir, "FILE2"), "HELLO");
    writeFileSync(join(dir, "my _report_ _1__x.pdf"), "pdf");
    const [sent] = await runByCurl([out.text], { cwd: dir });
    const sentPart = (disposition: string, type: string | null, data: string) => `--B\r\nContent-Disposition: form-data; ${disposition}\r\n${type === null ? "" : `Content-Type: ${type}\r\n`}\r\n${data}\r\n`;
    expect(multipart(sent)).toBe(
      [
        sentPart('name="doc"; filename=""', "text/plain; charset=utf-8", ""),
        sentPart('name="typed"; filename=""', 'text/plain; a="x,y;z"', ""),
        sentPart('name="bytes"; filename=""', "application/octet-stream", "hello"),
        sentPart('name="more"; filename=""', "text/csv", "HELLO"),
        sentPart('name="pdf"; filename="my %22report%22 (1);x.pdf"', "application/pdf", "pdf"),
        sentPart('name="t"', null, "@v"),
        sentPart('name="q%22a;b,c"', null, "w"),
        "--B--\r\n",
      ].join(""),
    );
  });

  // A type the sender puts on a part as it stands, but that curl's -F reads otherwise, is left
  // out and named; one the sender refuses has nothing to match.
  it.each([
    ["text/plain; filename=x", "left out"],
    ["text/plain;Headers=x", "left out"],
    ["text/plain; encoder=base64", "left out"],
    ["text/plain ", "left out"],
    // After "@file" curl would read what follows the comma as another file.
    ['text/plain; a="x,SECRET;y"', "left out"],
    [`${"x".repeat(128)}/plain`, "left out"],
    [`${"x".repeat(127)}/plain`, "written"],
    ["text/plain; type=x", "written"],
    ['application/vnd.a+json; q="a\\";b"', "written"],
    ["pdf", "refused"],
    ["text/plain; a", "refused"],
  ])("the part type %j is %s", (fileMime, outcome) => {
    const request = createRequest({ name: "T", method: "POST", endpoint: "https://x.io/t", bodyType: "form-data", formData: [{ id: "f", key: "doc", partType: "file", fileName: "a.bin", fileMime, fileData: "", enabled: true }] });
    const out = write(request);
    expect(out.text.includes(`;type=${fileMime}'`)).toBe(outcome === "written");
    expect(out.text).toContain(outcome === "written" ? ";type=" : "-F doc=@a.bin \\");
    expect(out.warnings).toEqual(outcome === "left out" ? [`"T" gives its form part "doc" (${shown(fileMime)}) a type curl cannot send as written — the command leaves it out.`] : []);
  });

  it("warns about a relative URL and lists each variable once for a folder", () => {
    const draft = write(createRequest({ name: "Draft", endpoint: "/a" }));
    expect(draft.warnings).toEqual(['"Draft" has no base URL to resolve against — the command has a relative URL and will not run as written.']);
    const folder = createFolder({ children: [createRequest({ name: "a" }), createRequest({ name: "b" }), createRequest({ name: "c\nrm -rf ~" })] });
    const text = write(folder, project()).text;
    expect(text.match(/export MIREVOX_TOKEN/g)).toHaveLength(1);
    expect(text.match(/^# /gm)).toHaveLength(6);
    expect(text).toContain("# c rm -rf ~");
    expect(write(createFolder({ children: [] })).text).toBe("# Nothing to export — this selection holds no requests.\n");
  });

  it("writes what curl would misread as the program sends it, run by the real curl", async () => {
    const seen: { method: string; url: string; body: string }[] = [];
    const server = createServer((rq, rs) => {
      let body = "";
      rq.on("data", (c) => (body += c));
      rq.on("end", () => {
        seen.push({ method: rq.method!, url: rq.url!, body });
        rs.end();
      });
    });
    await new Promise<void>((r) => server.listen(0, "127.0.0.1", () => r()));
    const base = `http://127.0.0.1:${(server.address() as { port: number }).port}`;
    const p = project({
      baseUrls: [{ id: "b1", name: "Default", value: base }],
      tokens: [{ id: "t1", authType: "apikey_query", apiKeyQueryParam: "key", value: "SEKRIT" }],
      children: [
        createRequest({ name: "Space", endpoint: "/a b?x=1", followRedirects: false }),
        createRequest({ name: "Form", method: "POST", endpoint: "/f", bodyType: "x-www-form-urlencoded", urlEncodedFields: [{ id: "u", key: "k&x=1", value: "v w", enabled: true }] }),
        createRequest({ name: "Search", endpoint: "/g", authMode: "none", body: '{"a":1}' }),
      ],
    });
    const out = write(p);
    expect(out.warnings).toEqual(['"Search" is a GET request with a body, which Mirevox does not send — the command leaves it out too.']);
    const status = await new Promise<number | null>((resolve) => {
      const child = spawn("sh", ["-c", out.text], { env: { ...process.env, MIREVOX_API_KEY: "ab+c/d=", NO_PROXY: "127.0.0.1", http_proxy: "" }, stdio: "ignore" });
      child.on("exit", resolve);
    });
    server.close();
    expect(status).toBe(0);
    const [space, form, search] = seen;
    expect(space.url.split("?")[0]).toBe("/a%20b");
    expect(Object.fromEntries(new URLSearchParams(space.url.split("?")[1]))).toEqual({ x: "1", key: "ab+c/d=" });
    expect(Object.fromEntries(new URLSearchParams(form.body))).toEqual({ "k&x=1": "v w" });
    expect(new URLSearchParams(form.url.split("?")[1]).get("key")).toBe("ab+c/d=");
    expect(search).toEqual({ method: "GET", url: "/g", body: "" });
  });

  it("writes a command's form data, empty header and --compressed back as the command had them", () => {
    const first = parseImport("curl https://x.io/p -H 'X-Empty;' -d 'a=1&b=two words' -d 'm[id]=6' --compressed").nodes[0];
    const text = write(first).text;
    expect(text).toContain("-H 'X-Empty;'");
    expect(text).toContain("--data-raw 'a=1&b=two words&m[id]=6'");
    expect(text).toContain("--compressed");
    expect(text).not.toContain("Content-Type");
    const fields = (n: Record<string, unknown>) => ({ ...n, id: null, headers: (n.headers as { key: string; value: string }[]).map((h) => [h.key, h.value]) });
    expect(fields(parseImport(text).nodes[0])).toEqual(fields(first));
  });

  it("writes form rows so that curl sends the bytes the program sends", () => {
    const first = parseImport("curl https://x.io/p -d 'a=1*2&b=two+words&c=x%7Ey'").nodes[0];
    expect(first).toMatchObject({ bodyType: "x-www-form-urlencoded", urlEncodedFields: [{ value: "1*2" }, { value: "two words" }, { value: "x~y" }] });
    const text = write(first).text;
    expect(text).toContain("--data-raw 'a=1*2'");
    expect(text).toContain("--data-urlencode 'b=two words'");
    expect(text).toContain("--data-raw c=x%7Ey");
    const rows = (n: Record<string, unknown>) => (n.urlEncodedFields as { key: string; value: string }[]).map((r) => [r.key, r.value]);
    expect(rows(parseImport(text).nodes[0])).toEqual(rows(first));
  });

  // The program's URL parser encodes these; curl would send them as written.
  it.each([
    ["/{dataset}/rows", "https://x.io/%7Bdataset%7D/rows", false],
    ["/a`b/{{id}}/{x}", "'https://x.io/a%60b/{{id}}/%7Bx%7D'", true],
    ["/q?f={a}&s='x'#{h}", "'https://x.io/q?f={a}&s=%27x%27#{h}'", true],
  ])("writes the URL %s as the program sends it", (endpoint, url, glob) => {
    const text = write(createRequest({ name: "R", endpoint: `https://x.io${endpoint}` })).text;
    expect(text.split(" \\\n")[0]).toBe(`# R\ncurl ${url}`);
    expect(text.includes("  -g")).toBe(glob);
  });

  it("round-trips a request through export and import", () => {
    const original = createRequest({
      name: "R",
      method: "PUT",
      endpoint: "/items/{id}?q=a b",
      params: [{ id: "r", key: "q", value: "a b", enabled: true }],
      headers: [{ id: "h", key: "X-Trace", value: "it's", enabled: true }],
      body: '{"x":"@y"}',
      baseUrlMode: "custom",
      baseUrl: "https://api.example.com",
      timeoutEnabled: true,
      timeoutMs: 3000,
    });
    const back = parseImport(write(original).text).nodes[0];
    expect(back).toMatchObject({
      method: "PUT",
      baseUrl: "https://api.example.com",
      endpoint: "/items/%7Bid%7D?q=a%20b",
      body: '{"x":"@y"}',
      bodyType: "json",
      followRedirects: true,
      timeoutMs: 3000,
      headers: [{ key: "X-Trace", value: "it's" }, { key: "Content-Type", value: "application/json" }],
    });
  });
});

// A kind's line names each request, two of one name apart, with what its own warning says.
describe("alert lines", () => {
  const SAME = "The same goes for";
  const lines = (out: { warnings: string[]; warningItems: WarningItem[] }) => warningLines(out.warnings, out.warningItems);

  it.each([
    [
      "values read from files",
      "curl https://x.io/a --url-query name@a.txt\ncurl https://x.io/a --url-query name@b.txt\ncurl https://x.io/a --url-query name@a.txt\ncurl https://x.io/b -G --data-urlencode name@a.txt",
      [`"GET /a" reads the value of "name" from the file a.txt, which was not imported. ${SAME} "GET /a" and "GET /b"; "GET /a" ("name" from b.txt).`],
    ],
    [
      "credentials from shell variables",
      'curl -u "$U:$P" https://x.io/a\ncurl -u "$U:$P" https://x.io/a\ncurl -u $A https://x.io/a',
      [`"GET /a" takes its credential from shell variables ($U and $P), which an import cannot read — no credential was imported; set one on the request. ${SAME} "GET /a"; "GET /a" ($A).`],
    ],
    [
      "data read from files, and second URLs",
      "curl https://x.io/a -d @a.json\ncurl https://x.io/a -d @b.json\ncurl https://x.io/a https://y.io\ncurl https://x.io/a https://z.io",
      [
        `"POST /a" reads data from the file a.json, which was not imported — that data was left out. ${SAME} "POST /a" (b.json).`,
        `"GET /a" has a second URL (https://y.io), which was ignored. ${SAME} "GET /a" (https://z.io).`,
      ],
    ],
    [
      "form files and GET bodies",
      "curl https://x.io/a -F f=@a.bin\ncurl https://x.io/a -F f=@b.bin\ncurl -X GET https://x.io/g -d x\ncurl -X GET https://x.io/g -d y",
      [
        `"POST /a" uploads a.bin in its form; an import carries file names, not contents, so that part is empty — pick the file on the request before sending. ${SAME} "POST /a" (b.bin).`,
        `"GET /g" is a GET request with a body. Mirevox sends GET without a body, so the body was kept but is not sent. ${SAME} "GET /g".`,
      ],
    ],
  ])("import: %s", (_label, text, expected) => {
    expect(lines(one(text))).toEqual(expected);
  });

  it("export: form parts curl cannot send as the program does", () => {
    const form = (name: string, ...parts: Record<string, unknown>[]) =>
      createRequest({ name, method: "POST", endpoint: "https://x.io/f", bodyType: "form-data", formData: parts.map((p) => ({ enabled: true, partType: "text", value: "", ...p })) });
    const bytes = (key: string) => ({ key, partType: "file", fileName: "", fileMime: "", fileData: "AA==" });
    const folder = createFolder({
      children: [
        form("F", { key: "a=b" }, bytes("f"), { key: "g", partType: "file", fileName: "", fileMime: "text/plain;encoder=x" }),
        form("F", { key: "a=b" }, bytes("f")),
        // A key that reads like more items stays one quoted name.
        form("G", { key: 'x=" (y) and "z' }, bytes("h"), bytes("i")),
      ],
    });
    expect(lines(serializeExport(folder, { formatId: "curl" }))).toEqual([
      `"F" has a form part named "a=b", which curl cannot send under that name (it ends a name at "=") — the command leaves it out. ${SAME} "F"; "G" ("x=\\" (y) and \\"z").`,
      '"F" gives its form part "g" (text/plain;encoder=x) a type curl cannot send as written — the command leaves it out.',
      `"F" holds the bytes of its form part "f" but no file name — the command reads them from a file named FILE, which you must supply next to the script. ${SAME} "F"; "G" ("h" from FILE and "i" from FILE2).`,
    ]);
  });
});
