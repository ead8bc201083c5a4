// Stands where the session restore goes: it reports the restore's boot phases after
// every tree replacement, so the boot reaches "ready", but restores nothing yet.
import { useEffect } from "react";
import { BOOT_RESTORING, setBootPhase } from "../splash/bootStatus";
import { markAppReady } from "../splash/readySignal";
import { useWorkspaceStore } from "../workspace/useWorkspace";

export function SessionSeam(): null {
  const store = useWorkspaceStore();
  useEffect(
    () =>
      store.subscribeReplace(() => {
        setBootPhase(BOOT_RESTORING);
        markAppReady();
      }),
    [store],
  );
  return null;
}
