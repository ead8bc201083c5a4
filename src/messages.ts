// Every module that contributes catalogue texts, listed explicitly, so that the whole
// catalogue is in place before the first render. Add a line per new contributor. The index
// sits at the top of the stack so that the catalogue engine below imports no screen.
import "./i18n/app";
import "./authTexts";
import "./i18n/common";
import "./connection/texts";
import "./workspaces/dialogTexts";
import "./i18n/externalLink";
import "./i18n/footer";
import "./baseUrlsTexts";
import "./MainArea/texts";
import "./MainArea/response/texts";
import "./MainArea/tabsTexts";
import "./history/texts";
import "./session/texts";
import "./sidebar/texts";
import "./i18n/titlebar";
import "./help/texts";
import "./transfer/texts";
import "./variables/texts";
import "./settings/texts";
import "./workspaces/texts";
import "./help/menuTexts";
import "./onboarding/texts";
import "./tour/texts";

export { messages } from "./i18n/catalog";
