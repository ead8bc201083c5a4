import { useEffect, useState } from "react";
import { HISTORY_EVENT, loadRequestHistory, type HistoryEntry } from "../requestHistoryStorage";

/** The history list, re-read whenever the store announces a change. */
export function useHistoryEntries(): HistoryEntry[] {
  const [entries, setEntries] = useState(loadRequestHistory);
  useEffect(() => {
    const reload = () => setEntries(loadRequestHistory());
    reload();
    window.addEventListener(HISTORY_EVENT, reload);
    return () => window.removeEventListener(HISTORY_EVENT, reload);
  }, []);
  return entries;
}
