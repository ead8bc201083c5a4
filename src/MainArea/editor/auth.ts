// What the Auth tab's actions write, and how secrets are masked.
import { AUTH_MODE_NONE, AUTH_MODE_PROJECT, AUTH_MODE_REQUEST, createAuthConfig, normalizeAuthMode } from "../../authHeaders";

type Rec = Record<string, unknown>;

/** An empty secret shows nothing, a reference shows as itself, anything else as dots. */
export function maskSecret(value: unknown, max: number): string {
  const s = typeof value === "string" ? value : "";
  if (!s) return "";
  if (s.includes("{{")) return s;
  return "•".repeat(Math.min(max, Math.max(8, s.length)));
}

/** A full credential copied from a project one, without its id and name. */
export function copyOfCredential(cred: Rec | null | undefined): Rec {
  if (!cred) return createAuthConfig();
  const { id: _id, name: _name, ...rest } = cred;
  return createAuthConfig(rest);
}

const hasOwn = (req: Rec) => !!req.auth && typeof req.auth === "object";

export function fromProjectPatch(req: Rec, ticked: boolean, inherited: Rec | null): Rec {
  if (ticked) return { authMode: AUTH_MODE_PROJECT };
  return { authMode: AUTH_MODE_REQUEST, auth: hasOwn(req) ? req.auth : copyOfCredential(inherited) };
}

export function pickSchemePatch(req: Rec, scheme: string): Rec {
  if (scheme === "none") return { authMode: AUTH_MODE_NONE };
  const base = hasOwn(req) ? createAuthConfig(req.auth as Rec) : createAuthConfig();
  return { authMode: AUTH_MODE_REQUEST, auth: { ...base, authType: scheme } };
}

export function ownFieldPatch(req: Rec, fields: Rec): Rec {
  return { auth: { ...createAuthConfig(hasOwn(req) ? (req.auth as Rec) : {}), ...fields } };
}

/** The scheme the picker shows. */
export function shownScheme(req: Rec, inherited: Rec | null): string {
  const mode = normalizeAuthMode(req.authMode);
  if (mode === AUTH_MODE_PROJECT) return inherited ? String(createAuthConfig(inherited).authType) : "none";
  if (mode === AUTH_MODE_NONE) return "none";
  return String(createAuthConfig(hasOwn(req) ? (req.auth as Rec) : {}).authType);
}

export const overridesProjectAuth = (req: Rec) => normalizeAuthMode(req.authMode) !== AUTH_MODE_PROJECT;
