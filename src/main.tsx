// The boot sequence. Startup work is issued here, before the first render, so the splash
// animation overlaps it instead of waiting behind the whole tree's first paint.
// Loading the history module starts the history load: the first native command of every start.
import "./requestHistoryStorage";
import { lazy, StrictMode, Suspense } from "react";
import { createRoot } from "react-dom/client";
import "./styles.css";
import "./layers.css";
import "./perf";
import "./splash/bootStatus";
import "./messages";
import { initAppearance } from "./appSettings";
import { loadBuildInfo } from "./buildInfo";
import { startBootPrefetch } from "./connection/prefetch";
import { installCloseGuard } from "./closeGuard";
import { installDragRegions } from "./dragRegions";
import { initLocale } from "./i18n/store";
import { initPerfMode } from "./perfMode";
import { SplashGate } from "./splash/SplashGate";
import { initTheme } from "./theme";

// The first render is the splash alone: the frame and what it brings (stores, providers,
// menus, their styles) come as a chunk of their own, fetched and rendered behind the
// splash once it has painted.
const App = lazy(() => import("./App").then((module) => ({ default: module.App })));

// Theme, Turbo, appearance and language go onto the root before anything renders: the
// splash paints with the theme tokens, and a tree mounted in one language and switched a
// frame later would flash.
initTheme();
initPerfMode();
initAppearance();
initLocale();
startBootPrefetch();
loadBuildInfo();
installCloseGuard();
installDragRegions();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Suspense fallback={null}>
      <App />
    </Suspense>
    <SplashGate />
  </StrictMode>,
);
