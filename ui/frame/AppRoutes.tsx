import { Navigate, Route, Routes } from "react-router-dom";
import { OfficeLayout } from "./OfficeLayout";
import { RouteGuard } from "./RouteGuard";
import { ROUTES, type AppRoute } from "./routes";

function screenOf(route: AppRoute) {
  // Keyed by path so that each office screen gets a fresh sidebar.
  const screen = route.office ? (
    <OfficeLayout key={route.path}>{route.element}</OfficeLayout>
  ) : (
    route.element
  );
  return route.guarded ? <RouteGuard key={route.path}>{screen}</RouteGuard> : screen;
}

export function AppRoutes() {
  return (
    <Routes>
      {ROUTES.map((route) => (
        <Route key={route.path} path={route.path} element={screenOf(route)} caseSensitive />
      ))}
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}
