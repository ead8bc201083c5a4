// The curl options that change a request, the ones that only change curl's own behaviour,
// and which options take a value, so that a value is never mistaken for the URL.

export type FlagEffect =
  | "method"
  | "header"
  | "data"
  | "dataRaw"
  | "dataUrlencode"
  | "urlQuery"
  | "json"
  | "form"
  | "formString"
  | "user"
  | "url"
  | "cookie"
  | "userAgent"
  | "referer"
  | "get"
  | "head"
  | "location"
  | "insecure"
  | "maxTime"
  | "oauth2Bearer"
  | "authScheme"
  | "basicScheme"
  | "none";

export interface FlagSpec {
  effect: FlagEffect;
  value: boolean;
}

const v = (effect: FlagEffect): FlagSpec => ({ effect, value: true });
const s = (effect: FlagEffect): FlagSpec => ({ effect, value: false });

export const FLAGS: Record<string, FlagSpec> = {
  "-X": v("method"),
  "--request": v("method"),
  "-H": v("header"),
  "--header": v("header"),
  "-d": v("data"),
  "--data": v("data"),
  "--data-ascii": v("data"),
  "--data-binary": v("data"),
  "--data-raw": v("dataRaw"),
  "--data-urlencode": v("dataUrlencode"),
  "--url-query": v("urlQuery"),
  "--json": v("json"),
  "-F": v("form"),
  "--form": v("form"),
  "--form-string": v("formString"),
  "-u": v("user"),
  "--user": v("user"),
  "--url": v("url"),
  "-b": v("cookie"),
  "--cookie": v("cookie"),
  "-A": v("userAgent"),
  "--user-agent": v("userAgent"),
  "-e": v("referer"),
  "--referer": v("referer"),
  "--oauth2-bearer": v("oauth2Bearer"),
  "-G": s("get"),
  "--get": s("get"),
  "-I": s("head"),
  "--head": s("head"),
  "-L": s("location"),
  "--location": s("location"),
  "-k": s("insecure"),
  "--insecure": s("insecure"),
  "-m": v("maxTime"),
  "--max-time": v("maxTime"),
  "--compressed": s("none"),
  "--basic": s("basicScheme"),
  "--digest": s("authScheme"),
  "--ntlm": s("authScheme"),
  "--negotiate": s("authScheme"),
  "--anyauth": s("authScheme"),
};

/** Dropped without a word: they concern curl's own behaviour, not the request. */
export const IGNORED_FLAGS = new Set([
  "-s", "--silent", "-S", "--show-error", "-v", "--verbose", "--trace", "--trace-ascii",
  "-o", "--output", "-O", "--remote-name", "-w", "--write-out", "-D", "--dump-header",
  "-i", "--include", "--no-progress-meter", "-#", "--progress-bar", "-f", "--fail",
  "--retry", "--retry-delay", "--retry-max-time", "--http1.1", "--http2", "--http3",
  "-4", "--ipv4", "-6", "--ipv6", "--no-buffer", "-N", "--globoff", "-g",
]);

/** Options outside the table that take a value (curl's own arity). */
export const VALUE_OPTIONS = new Set([
  "--trace", "--trace-ascii", "-o", "--output", "-w", "--write-out", "-D", "--dump-header",
  "--retry", "--retry-delay", "--retry-max-time", "-x", "--proxy", "-U", "--proxy-user",
  "--connect-timeout", "-E", "--cert", "--cert-type", "--key", "--key-type", "--pass",
  "--cacert", "--capath", "--crlfile", "-T", "--upload-file", "-r", "--range", "-c",
  "--cookie-jar", "-K", "--config", "--resolve", "--connect-to", "--interface", "-z",
  "--time-cond", "--max-redirs", "--limit-rate", "-Y", "--speed-limit", "-y", "--speed-time",
  "--ciphers", "--noproxy", "--max-filesize", "-C", "--continue-at", "-Q", "--quote",
  "--dns-servers", "--local-port", "--keepalive-time", "--expect100-timeout", "-t",
  "--telnet-option", "--variable", "--proto", "--proto-redir", "--stderr",
  "--unix-socket", "--abstract-unix-socket", "--aws-sigv4", "--happy-eyeballs-timeout-ms",
  "--output-dir", "--create-file-mode", "--request-target", "--proxy-header", "--sasl-authzid",
  "--login-options", "-P", "--ftp-port", "--netrc-file", "--tls-max", "--tlsuser", "--tlspassword",
]);

export function takesValue(name: string): boolean {
  return FLAGS[name]?.value === true || VALUE_OPTIONS.has(name);
}

/** Short options curl lets one glue behind another: the ones that take no value. */
export function isSwitch(name: string): boolean {
  return (FLAGS[name] !== undefined && !FLAGS[name].value) || (IGNORED_FLAGS.has(name) && !VALUE_OPTIONS.has(name));
}
