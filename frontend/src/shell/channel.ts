// A streaming channel: the host feeds messages to `onmessage` while the command that carries
// the channel runs. A channel is registered when a call sends it and dropped once that call
// has settled (the host sends every message before its answer).

let nextId = 1
const live = new Map<number, Channel<never>>()

export class Channel<T = unknown> {
  readonly id = nextId++
  onmessage: (message: T) => void

  constructor(onmessage: (message: T) => void = () => {}) {
    this.onmessage = onmessage
  }
}

// The JSON form of a channel argument, as the host's argument reader expects it.
export function channelRef(channel: Channel<never>): { __tvChannel: number } {
  live.set(channel.id, channel)
  return { __tvChannel: channel.id }
}

export function releaseChannel(channel: Channel<never>): void {
  live.delete(channel.id)
}

export function deliverChannelMessage(id: number, message: unknown): void {
  const channel = live.get(id)
  if (!channel) return
  try {
    ;(channel as Channel<unknown>).onmessage(message)
  } catch (e) {
    console.error('[shell] channel handler failed', e)
  }
}
