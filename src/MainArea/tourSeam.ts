// Announces a guided-tour screen. The tours arrive later; until then this does nothing.
export function useTourScreen(_screen: string, _options?: { when?: boolean }): void {}
