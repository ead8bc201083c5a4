// Waits in unit tests decide by what the code did; this bound only stops a hang. A first
// import of a lazily loaded module takes seconds on a machine at a load of 50, so the bound
// sits far past that, and below the test bound so a hang still names its wait.
export const HANG_MS = 120_000;
