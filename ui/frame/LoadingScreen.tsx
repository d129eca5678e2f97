export function LoadingScreen() {
  return (
    <div className="loading-screen" role="status">
      Laden...
    </div>
  );
}
