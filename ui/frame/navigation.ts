export interface NavigationItem {
  icon: string;
  label: string;
  route: string;
  pendingBadge?: boolean;
}

export const NAVIGATION_ITEMS: readonly NavigationItem[] = [
  { icon: "📊", label: "Dashboard", route: "/dashboard" },
  { icon: "📅", label: "Veranstaltungen", route: "/events" },
  { icon: "👥", label: "Mitglieder", route: "/members" },
  { icon: "🏷️", label: "Kategorien", route: "/members/categories" },
  { icon: "⏳", label: "Ausstehend", route: "/members/pending", pendingBadge: true },
  { icon: "⚙️", label: "Einstellungen", route: "/settings" },
];
