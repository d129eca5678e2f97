-- The gateway deletes sessions unused for longer than their lifetime, and the refresh
-- tokens rotated away long ago; both deletions look rows up by age.
create index if not exists sessions_updated_at_idx on auth.sessions (updated_at);
create index if not exists refresh_tokens_revoked_updated_at_idx
  on auth.refresh_tokens (updated_at) where revoked;
