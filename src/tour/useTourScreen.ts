// Guided tours register the screens they point at through this hook. The tours themselves
// come later; until then a screen's registration does nothing.
export function useTourScreen(_screenId: string, _shown = true): void {}
