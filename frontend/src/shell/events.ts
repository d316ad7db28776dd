// Events sent by the host: the application's own ("open-file-args", "update-progress") and the
// window notifications of ./window.ts.

export type Unlisten = () => void
type Handler = (payload: unknown) => void

const handlers = new Map<string, Set<Handler>>()

// Calls `handler` with the payload of every `event` until the returned function is called.
export function listen<T>(event: string, handler: (payload: T) => void): Unlisten {
  let set = handlers.get(event)
  if (!set) {
    set = new Set()
    handlers.set(event, set)
  }
  const h = handler as Handler
  set.add(h)
  return () => {
    set.delete(h)
    if (set.size === 0 && handlers.get(event) === set) handlers.delete(event)
  }
}

// Delivers one event. A throwing handler does not keep the others from running.
export function dispatchEvent(event: string, payload: unknown): void {
  for (const h of [...(handlers.get(event) ?? [])]) {
    try {
      h(payload)
    } catch (e) {
      console.error(`[shell] handler of ${event} failed`, e)
    }
  }
}
