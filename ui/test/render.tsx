import type { ReactElement } from "react";
import { render } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router-dom";

function CurrentPath() {
  return <div data-testid="path">{useLocation().pathname}</div>;
}

/** Renders a screen at a path, with the current path readable as `path`. */
export function renderAt(ui: ReactElement, path = "/", routePath = path) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path={routePath} element={ui} />
        <Route path="*" element={null} />
      </Routes>
      <CurrentPath />
    </MemoryRouter>,
  );
}
