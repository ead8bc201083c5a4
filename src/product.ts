// The product facts, compiled from the same record the native half embeds, and the one
// door by which an address leaves the program: only known product pages may be opened.
import product from "./product.json";
import { desktopInvoke, isDesktopRuntime } from "./desktopBackend";

export const PRODUCT_NAME: string = product.productName;
export const VENDOR: string = product.vendor;
export const VENDOR_URL: string = product.vendorUrl;
export const COPYRIGHT_HOLDER: string = product.copyrightHolder;
export const COPYRIGHT_YEAR: number = product.copyrightYear;
export const TERMS_VERSION: string = product.termsVersion;
export const SUPPORT_EMAIL: string = product.supportEmail;
export const SITE_URL: string = product.site.url;

export function hasSupportEmail(): boolean {
  return typeof SUPPORT_EMAIL === "string" && SUPPORT_EMAIL.trim() !== "";
}

function page(name: string): string {
  const paths = product.site.paths as Record<string, string | undefined>;
  const path = paths[name];
  if (typeof path !== "string") throw new Error(`product record has no page "${name}"`);
  return path === "/" ? SITE_URL : SITE_URL + path;
}

export const URL_HOME = page("home");
export const URL_FEATURES = page("features");
export const URL_GENERATE = page("generate");
export const URL_COMPARE = page("compare");
export const URL_DOCS = page("docs");
export const URL_DOWNLOAD = page("download");
export const URL_TERMS = page("terms");
export const URL_PRIVACY = page("privacy");

export const EXTERNAL_LINKS: readonly string[] = Object.freeze([
  URL_HOME,
  URL_FEATURES,
  URL_GENERATE,
  URL_COMPARE,
  URL_DOCS,
  URL_DOWNLOAD,
  URL_TERMS,
  URL_PRIVACY,
  VENDOR_URL,
]);

// The server never sees a fragment, so it is ignored; anything else must match exactly.
export function isAllowedExternalUrl(url: unknown): boolean {
  if (typeof url !== "string") return false;
  const hash = url.indexOf("#");
  const bare = hash < 0 ? url : url.slice(0, hash);
  return EXTERNAL_LINKS.includes(bare);
}

export async function openExternal(url: string): Promise<boolean> {
  if (!isAllowedExternalUrl(url)) {
    if (import.meta.env?.DEV) console.warn("[openExternal] refused", url, EXTERNAL_LINKS);
    return false;
  }
  if (isDesktopRuntime()) {
    try {
      await desktopInvoke("open_external_url", { url });
      return true;
    } catch {
      return false;
    }
  }
  try {
    const opened = window.open(url, "_blank", "noopener,noreferrer");
    if (opened) opened.opener = null;
    return true;
  } catch {
    return false;
  }
}

// The webview must never navigate away from the application, also when opening is refused.
export function externalLinkHandler(url: string): (event: { preventDefault(): void }) => void {
  return (event) => {
    event.preventDefault();
    void openExternal(url);
  };
}
