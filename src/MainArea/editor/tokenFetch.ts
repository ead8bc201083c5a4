// Fetching an OAuth2 client-credentials token into a credential.
import { stringifyInvokeError } from "../../desktopBackend";
import { t } from "../../i18n/t";
import { interpolate, type Lookup } from "../../variables/syntax";

type Rec = Record<string, unknown>;

export interface TokenFetchDeps {
  /** Resolves a `{{name}}` against the variables of the credential's own project. */
  lookup: Lookup;
  confirm: (message: string) => Promise<boolean>;
  invoke: (args: Rec) => Promise<unknown>;
}

export type TokenOutcome =
  | { kind: "declined" }
  | { kind: "saved"; patch: Rec; message: string }
  | { kind: "failed"; message: string };

/** The token of an answer: `access_token` when it is text, else `accessToken`; only a non-empty text counts. */
export function tokenOf(answer: unknown): string | null {
  if (!answer || typeof answer !== "object") return null;
  const a = answer as Rec;
  const token = typeof a.access_token === "string" ? a.access_token : a.accessToken;
  return typeof token === "string" && token ? token : null;
}

const text = (v: unknown) => (typeof v === "string" ? v : "");

export async function fetchToken(auth: Rec, deps: TokenFetchDeps): Promise<TokenOutcome> {
  const value = text(auth.value);
  if (value.includes("{{") && !(await deps.confirm(t("auth.extras.confirmReplaceRef", { value })))) return { kind: "declined" };
  const args = {
    tokenUrl: interpolate(text(auth.oauthTokenUrl), deps.lookup),
    clientId: interpolate(text(auth.oauthClientId), deps.lookup),
    clientSecret: interpolate(text(auth.oauthClientSecret), deps.lookup),
    scopes: interpolate(text(auth.oauthScopes), deps.lookup),
    bodyFormat: text(auth.oauthBodyFormat) || "form",
    insecureSsl: auth.oauthInsecureSsl === true,
  };
  let answer: unknown;
  try {
    answer = await deps.invoke(args);
  } catch (err) {
    return { kind: "failed", message: stringifyInvokeError(err) || t("auth.extras.unknownError") };
  }
  const token = tokenOf(answer);
  if (!token) return { kind: "failed", message: t("auth.extras.noAccessToken", { body: JSON.stringify(answer ?? null) }) };
  return { kind: "saved", patch: { authType: "bearer", value: token }, message: t("auth.extras.tokenSaved") };
}
