// The page's search query, held by the page itself and never stored.
import { createContext, useContext, type ReactNode } from "react";

const QueryContext = createContext("");

export function SettingsSearchProvider({ query, children }: { query: string; children?: ReactNode }) {
  return <QueryContext.Provider value={query}>{children}</QueryContext.Provider>;
}

export function useSettingsQuery(): string {
  return useContext(QueryContext);
}
