// Placeholder so the archive is never empty.
