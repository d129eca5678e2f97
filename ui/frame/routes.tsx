// Every route of the window in one table. A screen marked `guarded` is kept for signed-in
// users with an organization; `office` puts it into the office layout with the sidebar.
import type { ReactNode } from "react";
import { CheckinEntryPage } from "../checkin/CheckinEntryPage";
import { CheckinSessionPage } from "../checkin/CheckinSessionPage";
import { HallDisplayPage } from "../board/HallDisplayPage";
import { ConnectionPage } from "./connection/ConnectionPage";
import { LoginPage } from "./LoginPage";
import { OnboardingPage } from "./onboarding/OnboardingPage";
import { SettingsPage } from "./settings/SettingsPage";
import { EventsPage } from "../events/EventsPage";
import { StartPage } from "./StartPage";
import { DashboardScreen } from "../dashboard/DashboardScreen";
import { CategoriesScreen } from "../members/CategoriesScreen";
import { MembersScreen } from "../members/MembersScreen";
import { PendingMembersScreen } from "../members/PendingMembersScreen";

export interface AppRoute {
  path: string;
  element: ReactNode;
  guarded?: boolean;
  office?: boolean;
}

export const ROUTES: readonly AppRoute[] = [
  { path: "/", element: <StartPage /> },
  { path: "/login", element: <LoginPage /> },
  { path: "/connection", element: <ConnectionPage /> },
  { path: "/onboarding", element: <OnboardingPage />, guarded: true },
  { path: "/dashboard", element: <DashboardScreen />, guarded: true, office: true },
  { path: "/events", element: <EventsPage />, guarded: true, office: true },
  { path: "/members", element: <MembersScreen />, guarded: true, office: true },
  { path: "/members/pending", element: <PendingMembersScreen />, guarded: true, office: true },
  { path: "/members/categories", element: <CategoriesScreen />, guarded: true, office: true },
  { path: "/settings", element: <SettingsPage />, guarded: true, office: true },
  { path: "/checkin", element: <CheckinEntryPage /> },
  { path: "/checkin/session/:eventId", element: <CheckinSessionPage /> },
  { path: "/board", element: <HallDisplayPage /> },
];
