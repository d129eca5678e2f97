// Auth calls the screens make besides the client library's own sign-in and sign-up.
import type { BackendClient } from "./client";

/**
 * Writes the sign-up confirmation message for `email` again. The backend answers alike for
 * unknown and already confirmed addresses, so the answer tells nothing about accounts.
 */
export async function resendConfirmation(
  client: BackendClient,
  email: string,
): Promise<{ error: { message: string } | null }> {
  const { error } = await client.auth.resend({ type: "signup", email });
  return { error };
}
