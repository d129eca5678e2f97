export function App() {
  return <main className="placeholder">Tessaro</main>;
}
