// Fills the project dialog's slot for the scheme-specific credential fields. A token fetched
// there expands references with the dialog project's variables, not the active project's, so
// one project's client secret never goes to another project's token URL.
import { setAuthExtrasPanel, type AuthExtrasPanelProps as SlotProps } from "../../sidebar/ProjectDialog";
import { getProjectDialog } from "../../sidebar/projectDialogStore";
import { useVariables } from "../../variables/VariablesContext";
import { buildScopeMap, lookupFrom } from "../../variables/resolve";
import { useApi } from "../../connection/services";
import { AuthExtrasPanel } from "./AuthExtrasPanel";

export function DialogAuthExtras({ auth, onChange }: SlotProps) {
  const vars = useVariables();
  const { store } = useApi();
  const projectId = getProjectDialog().projectId;
  const project = projectId ? store.getNode(projectId) : null;
  const scope = buildScopeMap(vars?.globals ?? [], project?.type === "project" ? project : null, null);
  return <AuthExtrasPanel auth={auth} onPatch={onChange} lookup={lookupFrom(scope)} />;
}

setAuthExtrasPanel(DialogAuthExtras);
