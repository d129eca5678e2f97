// Every route of the window in one table. A screen marked `guarded` is kept for signed-in
// users with an organization; `office` puts it into the office layout with the sidebar.
import type { ReactNode } from "react";
import { CheckinEntryPage } from "../checkin/CheckinEntryPage";
import { CheckinSessionPage } from "../checkin/CheckinSessionPage";
import { LoginPage } from "./LoginPage";
import { OnboardingPage } from "./onboarding/OnboardingPage";
import { SettingsPage } from "./settings/SettingsPage";
import { EventsPage } from "../events/EventsPage";
import { Placeholder } from "./Placeholder";
import { StartPage } from "./StartPage";

export interface AppRoute {
  path: string;
  element: ReactNode;
  guarded?: boolean;
  office?: boolean;
}

export const ROUTES: readonly AppRoute[] = [
  { path: "/", element: <StartPage /> },
  { path: "/login", element: <LoginPage /> },
  { path: "/onboarding", element: <OnboardingPage />, guarded: true },
  { path: "/dashboard", element: <Placeholder title="Dashboard" />, guarded: true, office: true },
  { path: "/events", element: <EventsPage />, guarded: true, office: true },
  { path: "/members", element: <Placeholder title="Mitglieder" />, guarded: true, office: true },
  { path: "/members/pending", element: <Placeholder title="Ausstehende Mitglieder" />, guarded: true, office: true },
  { path: "/members/categories", element: <Placeholder title="Kategorien" />, guarded: true, office: true },
  { path: "/settings", element: <SettingsPage />, guarded: true, office: true },
  { path: "/checkin", element: <CheckinEntryPage /> },
  { path: "/checkin/session/:eventId", element: <CheckinSessionPage /> },
];
