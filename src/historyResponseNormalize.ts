// A stored history response brought to the shape the response panel reads.
import { normalizeHeaderPairs, parseSetCookies, type HeaderPair, type ParsedCookie } from "./responseHeaders";

export interface ViewerResponse {
  loading: false;
  isSse: boolean;
  data: string | null;
  status: unknown;
  time?: unknown;
  sseLines: unknown[];
  contentType: string;
  headers: HeaderPair[];
  cookies: ParsedCookie[];
  headersSource: unknown;
  bodyFormat: "raw" | "pretty";
  bodyEncoding?: "base64";
  bodyTruncated?: true;
}

export function historyResponseForViewer(raw: unknown): ViewerResponse {
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) {
    return {
      loading: false,
      isSse: false,
      data: null,
      status: null,
      sseLines: [],
      contentType: "",
      headers: [],
      cookies: [],
      headersSource: null,
      bodyFormat: "raw",
    };
  }
  const r = raw as Record<string, unknown>;
  const isSse = Boolean(r.isSse);
  const hasStatus = r.status !== undefined && r.status !== null;
  let data: string | null;
  if (r.data === undefined) data = isSse ? null : "";
  else if (r.data === null) data = !isSse && hasStatus ? "" : null;
  else data = String(r.data);
  const headers = normalizeHeaderPairs(r.headers);
  // A base64 body stays one for previews and saving while it is whole; the history cap cuts
  // it and appends its notice, so a cut body is text, and is marked so no preview is offered.
  const truncated = r.bodyTruncated === true;
  const encoding = !truncated && r.bodyEncoding === "base64" ? { bodyEncoding: "base64" as const } : {};
  return {
    loading: false,
    isSse,
    data,
    status: hasStatus ? r.status : null,
    time: r.time,
    sseLines: Array.isArray(r.sseLines) ? r.sseLines : [],
    contentType: typeof r.contentType === "string" ? r.contentType : "",
    headers,
    // Parsed again: stored cookies are never reused, so a better parser helps old entries.
    cookies: headers.length > 0 ? parseSetCookies(headers) : [],
    headersSource: r.headersSource ?? null,
    bodyFormat: r.bodyFormat === "raw" ? "raw" : "pretty",
    ...encoding,
    ...(truncated ? { bodyTruncated: true as const } : {}),
  };
}
