// Resolves in a task of its own, after what the page has queued (paints, input, timers).
export const nextTask = (): Promise<void> => new Promise<void>((resolve) => setTimeout(resolve, 0))
