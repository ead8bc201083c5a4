// Every module that contributes catalogue texts, listed explicitly, so that the whole
// catalogue is in place before the first render. Add a line per new contributor.
import "../authTexts";
import "../baseUrlsTexts";
import "../connection/texts";

export { messages } from "./catalog";
