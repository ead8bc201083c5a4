// Every module that contributes catalogue texts, listed explicitly, so that the whole
// catalogue is in place before the first render. Add a line per new contributor.
import "./app";
import "../authTexts";
import "./common";
import "../connection/texts";
import "../connection/dialogTexts";
import "./externalLink";
import "./footer";
import "../baseUrlsTexts";
import "../MainArea/texts";
import "../MainArea/response/texts";
import "../MainArea/tabsTexts";
import "../history/texts";
import "../sidebar/texts";
import "./titlebar";
import "../help/texts";
import "../transfer/texts";
import "../variables/texts";
import "../settings/texts";
import "../workspaces/texts";
import "../help/menuTexts";
import "../onboarding/texts";
import "../tour/texts";

export { messages } from "./catalog";
