// Every module that contributes catalogue texts, listed explicitly, so that the whole
// catalogue is in place before the first render. Add a line per new contributor.
import "../authTexts";
import "../baseUrlsTexts";

export { messages } from "./catalog";
