import { post } from './bridge'
import { Channel, channelRef, releaseChannel } from './channel'

// Calls a host command with one argument object. Resolves with its JSON result; rejects with
// what the host answered: the command error object {code, message} or a plain text.
export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const sent: Channel<never>[] = []
  const replacer = (_key: string, value: unknown) => {
    if (value instanceof Channel) {
      sent.push(value as Channel<never>)
      return channelRef(value as Channel<never>)
    }
    return value
  }
  try {
    return (await post('command', command, args, replacer)) as T
  } finally {
    for (const c of sent) releaseChannel(c)
  }
}

// Operations of the shell itself (window, version), answered by the host's shell layer.
export function shellCall<T = unknown>(op: string, args: Record<string, unknown> = {}): Promise<T> {
  return post('shell', op, args) as Promise<T>
}
