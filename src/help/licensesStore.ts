// Whether the licence notices viewer is open: the help store's own flag, so opening the
// viewer closes the agent prompt and the other way round.
import { closeLicenses, getHelpState, openLicenses, subscribeHelp, useHelpState } from "./helpStore";

export { closeLicenses, openLicenses };
export const getLicensesOpen = (): boolean => getHelpState().licensesOpen;
export const subscribeLicenses = subscribeHelp;
export const useLicensesOpen = (): boolean => useHelpState().licensesOpen;
