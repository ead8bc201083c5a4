// The Headers and Cookies tabs: read-only, filterable tables of what the response sent.
import { useMemo, useState, type ReactNode } from "react";
import { Icon } from "../Icon";
import { formatNumber } from "../i18n/format";
import { useT } from "../i18n/react";
import type { HeaderPair, ParsedCookie } from "../responseHeaders";
import { CopyBtn } from "./ResponseViewer";

/** Rows whose filter fields, lower-cased, contain the trimmed, lower-cased filter. */
export function filterRows<T>(rows: readonly T[], filter: string, fields: (row: T) => string[]): T[] {
  const needle = filter.trim().toLowerCase();
  if (!needle) return rows.slice();
  return rows.filter((row) => fields(row).some((f) => f.toLowerCase().includes(needle)));
}

interface TableFrameProps {
  kind: "header" | "cookie";
  total: number;
  shown: number;
  filter: string;
  setFilter: (v: string) => void;
  source?: unknown;
  emptyKey: string;
  children: ReactNode;
}

function TableFrame({ kind, total, shown, filter, setFilter, source, emptyKey, children }: TableFrameProps) {
  const t = useT();
  const placeholder = t(kind === "header" ? "response.tables.filterHeaders" : "response.tables.filterCookies");
  const count =
    shown === total
      ? t(`response.tables.counts.${kind}`, { count: total })
      : t(`response.tables.countsOf.${kind}`, { count: shown, total });
  return (
    <div className="mv-resp-table-wrap" data-testid={`response-${kind}s`}>
      <div className="mv-resp-table-tools">
        <label className="mv-resp-filter">
          <Icon.Search width={13} height={13} aria-hidden="true" />
          <input value={filter} onChange={(e) => setFilter(e.target.value)} placeholder={placeholder} aria-label={placeholder} data-no-variables="" />
          {filter ? (
            <button type="button" className="mv-resp-filter-clear" aria-label={t("response.tables.clearFilter")} title={t("response.tables.clearFilter")} onClick={() => setFilter("")}>
              <Icon.Close width={12} height={12} />
            </button>
          ) : null}
        </label>
        <span className="mv-resp-count" data-testid="table-count">{count}</span>
        {source === "proxy" ? (
          <span className="mv-resp-proxy-note" title={t("response.tables.proxyHeadersTitle")}>
            {t("response.tables.proxyHeaders")}
          </span>
        ) : null}
      </div>
      {shown === 0 ? (
        <div className="mv-resp-note">{total === 0 ? t(emptyKey) : t("response.tables.noMatches")}</div>
      ) : (
        children
      )}
    </div>
  );
}

export function ResponseHeadersTable({ headers, source }: { headers: readonly HeaderPair[]; source?: unknown }) {
  const t = useT();
  const [filter, setFilter] = useState("");
  const rows = useMemo(() => filterRows(headers, filter, (h) => [h.name, h.value]), [headers, filter]);
  return (
    <TableFrame kind="header" total={headers.length} shown={rows.length} filter={filter} setFilter={setFilter} source={source} emptyKey="response.tables.noHeaders">
      <table className="mv-resp-table">
        <thead>
          <tr>
            <th>{t("response.tables.name")}</th>
            <th>{t("response.tables.value")}</th>
            <th aria-hidden="true" />
          </tr>
        </thead>
        <tbody>
          {rows.map((h, i) => (
            <tr key={i}>
              <td className="mv-resp-name">{h.name}</td>
              <td className="mv-resp-value">{h.value}</td>
              <td className="mv-resp-copy">
                <CopyBtn text={h.value} />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </TableFrame>
  );
}

export function cookieFlags(c: ParsedCookie): string {
  const flags: string[] = [];
  if (c.secure) flags.push("Secure");
  if (c.httpOnly) flags.push("HttpOnly");
  if (c.partitioned) flags.push("Partitioned");
  if (c.sameSite) flags.push(`SameSite=${c.sameSite}`);
  return flags.join(" ");
}

export function ResponseCookiesTable({ cookies, source }: { cookies: readonly ParsedCookie[]; source?: unknown }) {
  const t = useT();
  const [filter, setFilter] = useState("");
  const rows = useMemo(() => filterRows(cookies, filter, (c) => [c.name, c.value, c.domain, c.path]), [cookies, filter]);
  const dash = <span className="mv-resp-dim">—</span>;
  const expires = (c: ParsedCookie) => {
    if (c.expires) return c.expires;
    const seconds = Number(c.maxAge);
    if (c.maxAge !== "") return t("response.tables.maxAge", { seconds: Number.isFinite(seconds) ? formatNumber(seconds) : c.maxAge });
    return <span className="mv-resp-dim">{t("response.tables.session")}</span>;
  };
  return (
    <TableFrame kind="cookie" total={cookies.length} shown={rows.length} filter={filter} setFilter={setFilter} source={source} emptyKey="response.tables.noCookies">
      <table className="mv-resp-table">
        <thead>
          <tr>
            <th>{t("response.tables.name")}</th>
            <th>{t("response.tables.value")}</th>
            <th>{t("response.tables.domain")}</th>
            <th>{t("response.tables.path")}</th>
            <th>{t("response.tables.expires")}</th>
            <th>{t("response.tables.flags")}</th>
            <th aria-hidden="true" />
          </tr>
        </thead>
        <tbody>
          {rows.map((c, i) => (
            <tr key={i}>
              <td className="mv-resp-name">{c.name}</td>
              <td className="mv-resp-value">{c.value}</td>
              <td>{c.domain || dash}</td>
              <td>{c.path || dash}</td>
              <td>{expires(c)}</td>
              <td className="mv-resp-flags">{cookieFlags(c)}</td>
              <td className="mv-resp-copy">
                <CopyBtn text={c.raw} />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </TableFrame>
  );
}
