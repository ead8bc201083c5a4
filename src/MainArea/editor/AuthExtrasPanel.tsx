// The fields only some credential schemes have, and the OAuth2 client-credentials token
// fetch. Shared by the request's own credential and each project credential in the dialog.
import { useState } from "react";
import { confirmAsync } from "../../confirmAsync";
import { oauthClientCredentials } from "../../desktopBackend";
import { Dropdown } from "../../Dropdown";
import { useT } from "../../i18n/react";
import { FIELD_AUTH } from "../../variables/usageIndex";
import { VarField } from "../../variables/VarField";
import type { Lookup } from "../../variables/syntax";
import { fetchToken } from "./tokenFetch";

type Rec = Record<string, unknown>;

export interface AuthExtrasPanelProps {
  auth: Rec | null | undefined;
  onPatch?: (patch: Rec) => void;
  /** The project dialog's slot name for `onPatch`. */
  onChange?: (patch: Rec) => void;
  /** Resolves references for the token fetch, from the credential's own project. */
  lookup?: Lookup;
}

const str = (v: unknown) => (typeof v === "string" ? v : "");
const NONE: Lookup = () => undefined;

const rowStyle = { display: "flex", flexWrap: "wrap", gap: 8, marginTop: 6, alignItems: "center" } as const;
const labelStyle = { color: "var(--mv-text-dim)", fontSize: 11, minWidth: 88 } as const;
const noteStyle = { color: "var(--mv-text-dim)", fontSize: 11, maxWidth: 720, lineHeight: 1.45, margin: 0 } as const;
const field = (minWidth: number, grow = false) =>
  ({ minWidth, flex: grow ? "1 1 240px" : undefined, background: "var(--mv-border-strong)", border: "1px solid var(--mv-text-faint)", padding: "4px 8px", borderRadius: 3, fontSize: 12 }) as const;

export function AuthExtrasPanel({ auth, onPatch, onChange, lookup }: AuthExtrasPanelProps) {
  const t = useT();
  const [msg, setMsg] = useState<string | null>(null);
  const patch = onPatch ?? onChange;
  if (!auth || typeof patch !== "function") return null;
  const scheme = str(auth.authType).toLowerCase() || "bearer";

  const text = (key: string, minWidth: number, opts: { fallback?: string; placeholder?: string; secret?: boolean; grow?: boolean; label: string }) => (
    <VarField
      varField={FIELD_AUTH}
      style={field(minWidth, opts.grow)}
      value={str(auth[key]) || (opts.fallback ?? "")}
      placeholder={opts.placeholder}
      secret={opts.secret}
      aria-label={opts.label}
      onChange={(v) => patch({ [key]: v })}
      data-testid={`extras-${key}`}
    />
  );

  const getToken = async () => {
    setMsg(null);
    const out = await fetchToken(auth, { lookup: lookup ?? NONE, confirm: confirmAsync, invoke: (args) => oauthClientCredentials(args as never) });
    if (out.kind === "declined") return;
    if (out.kind === "saved") patch(out.patch);
    setMsg(out.message);
  };

  const apiKey = (key: string, fallback: string, minWidth: number, labelKey: string, noteKey: string) => (
    <>
      <div style={rowStyle}>
        <span style={labelStyle}>{t(labelKey)}</span>
        {text(key, minWidth, { fallback, placeholder: fallback, label: t(labelKey) })}
      </div>
      <p style={noteStyle}>{t(noteKey)}</p>
    </>
  );

  return (
    <div className="auth-extras-panel" style={{ borderTop: "1px solid var(--mv-border-strong)", paddingTop: 8, marginTop: 8 }} data-testid="auth-extras">
      {scheme === "apikey_header" ? apiKey("apiKeyHeaderName", "X-Api-Key", 160, "auth.extras.headerName", "auth.extras.headerNote") : null}
      {scheme === "apikey_query" ? apiKey("apiKeyQueryParam", "api_key", 120, "auth.extras.queryParam", "auth.extras.queryNote") : null}
      {scheme === "apikey_cookie" ? apiKey("apiKeyCookieName", "api_key", 120, "auth.extras.cookieName", "auth.extras.cookieNote") : null}
      {scheme === "oauth_cc" ? (
        <>
          <div style={rowStyle}>
            <span style={labelStyle}>{t("auth.extras.tokenUrl")}</span>
            {text("oauthTokenUrl", 240, { placeholder: "https://auth.example.com/api/v1/auth/oauth2/token", grow: true, label: t("auth.extras.tokenUrl") })}
          </div>
          <div style={rowStyle}>
            <span style={labelStyle}>{t("auth.extras.clientId")}</span>
            {text("oauthClientId", 120, { label: t("auth.extras.clientId") })}
            <span style={labelStyle}>{t("auth.extras.clientSecret")}</span>
            {text("oauthClientSecret", 120, { secret: true, label: t("auth.extras.clientSecret") })}
          </div>
          <div style={rowStyle}>
            <span style={labelStyle}>{t("auth.extras.scopes")}</span>
            {text("oauthScopes", 200, { placeholder: "read write", label: t("auth.extras.scopes") })}
            <label style={{ display: "inline-flex", gap: 6, alignItems: "center", fontSize: 11 }}>
              <input type="checkbox" checked={auth.oauthInsecureSsl === true} onChange={(e) => patch({ oauthInsecureSsl: e.target.checked })} />
              {t("auth.extras.skipTls")}
            </label>
          </div>
          <div style={rowStyle}>
            <span style={labelStyle}>{t("auth.extras.body")}</span>
            <Dropdown
              size="sm"
              menuMinWidth={260}
              ariaLabel={t("auth.extras.bodyAria")}
              value={str(auth.oauthBodyFormat) === "json" ? "json" : "form"}
              options={[
                { value: "form", label: "application/x-www-form-urlencoded" },
                { value: "json", label: "application/json" },
              ]}
              onChange={(v) => patch({ oauthBodyFormat: String(v) })}
            />
            <button
              type="button"
              onClick={() => void getToken()}
              style={{ background: "#2d5a2d", border: "1px solid #3d7a3d", color: "#c5e6c5", padding: "4px 10px", borderRadius: 3, fontSize: 11, cursor: "pointer" }}
              data-testid="get-token"
            >
              {t("auth.extras.getToken")}
            </button>
          </div>
        </>
      ) : null}
      {msg ? (
        <p style={{ ...noteStyle, color: "var(--mv-warn)", whiteSpace: "pre-wrap", marginTop: 6 }} data-testid="extras-msg">
          {msg}
        </p>
      ) : null}
    </div>
  );
}
