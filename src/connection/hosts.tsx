// Saved remote hosts: an address book kept in preferences. This build never adds entries.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";
import { readPref, writePref } from "../prefs";

export interface HostEntry {
  backend: "rest" | "php";
  [key: string]: unknown;
}

export function loadHosts(): HostEntry[] {
  const stored = readPref("hosts");
  if (!Array.isArray(stored)) return [];
  return stored
    .filter((h) => h && typeof h === "object" && !Array.isArray(h))
    .map((h) => ({ ...(h as Record<string, unknown>), backend: (h as { backend?: unknown }).backend === "php" ? "php" : "rest" }));
}

interface HostsValue {
  hosts: HostEntry[];
  saveHosts: (hosts: HostEntry[]) => void;
}

const HostsContext = createContext<HostsValue | null>(null);

export function HostsProvider({ children }: { children?: ReactNode }) {
  const [hosts, setHosts] = useState<HostEntry[]>(loadHosts);
  const saveHosts = useCallback((next: HostEntry[]) => {
    writePref("hosts", next);
    setHosts(next);
  }, []);
  const value = useMemo(() => ({ hosts, saveHosts }), [hosts, saveHosts]);
  return <HostsContext.Provider value={value}>{children}</HostsContext.Provider>;
}

export function useHosts(): HostsValue {
  const value = useContext(HostsContext);
  if (!value) throw new Error("useHosts must be used inside <HostsProvider>");
  return value;
}
