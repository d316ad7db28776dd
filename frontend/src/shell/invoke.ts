import type { HostAnswer, HostCallArgs, HostCommandName } from '@/lib/hostCommands'
import { post } from './bridge'
import { Channel, channelRef, releaseChannel } from './channel'

// Calls a host command (or a window operation) with one argument object. Resolves with its JSON result; rejects with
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
    return (await post(command, args, replacer)) as T
  } finally {
    for (const c of sent) releaseChannel(c)
  }
}

// A command of the host's list (lib/hostCommands.ts), its arguments and answer typed by it.
export const callHost = <K extends HostCommandName>(command: K, ...[args]: HostCallArgs<K>): Promise<HostAnswer<K>> =>
  invoke<HostAnswer<K>>(command, args ?? {})
