import { useEffect, useState } from "react";
import { useBackend } from "../backend/backend-context";
import {
  lateSummary,
  loadLateMovements,
  movementText,
  timeOf,
  type LateMovement,
} from "./late-movements";

/** The event dialog's mark for door movements made offline and sent later. */
export function LateMovementsNote({ eventId }: { eventId: string }) {
  const client = useBackend();
  const [movements, setMovements] = useState<LateMovement[]>([]);
  useEffect(() => {
    let left = false;
    void loadLateMovements(client, eventId).then((answer) => {
      if (!left && answer.ok) setMovements(answer.data);
    });
    return () => {
      left = true;
    };
  }, [client, eventId]);
  if (movements.length === 0) return null;
  return (
    <details className="late-movements" data-testid="late-movements">
      <summary>📥 {lateSummary(movements)}</summary>
      <ul>
        {movements.map((m, i) => (
          <li key={`${m.at}-${i}`}>
            {timeOf(m.at)} · {m.last_name}, {m.first_name} · {movementText(m)}
            {m.device_name ? ` · ${m.device_name}` : ""} · nachträglich übertragen
          </li>
        ))}
      </ul>
    </details>
  );
}
