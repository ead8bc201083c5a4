// Shows the splash beside the application until it has left, then renders nothing at all.
import { useState } from "react";
import { SplashScreen } from "./SplashScreen";

export function SplashGate() {
  const [done, setDone] = useState(false);
  if (done) return null;
  return <SplashScreen onFinish={() => setDone(true)} />;
}
