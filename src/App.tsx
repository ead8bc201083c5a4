import logo from "./assets/logo.png";

export function App() {
  return (
    <main className="mv-app">
      <img className="mv-app-logo" src={logo} alt="" width={64} height={64} />
      <h1>Mirevox</h1>
    </main>
  );
}
