// Shortcut labels: the Mac symbols or the PC names.

export function detectMac(platform: string, userAgent: string): boolean {
  return /mac|iphone|ipad/i.test(platform) || /macintosh/i.test(userAgent)
}

export const isMac: boolean =
  typeof navigator !== 'undefined' && detectMac(navigator.platform ?? '', navigator.userAgent ?? '')

export const modKeyLabel = isMac ? '⌘' : 'Ctrl'
export const altKeyLabel = isMac ? '⌥' : 'Alt'
export const shiftKeyLabel = isMac ? '⇧' : 'Shift'

// Prefixes written directly before a key: `${modKeyCombo}S` is "⌘S" or "Ctrl+S".
export const modKeyCombo = isMac ? '⌘' : 'Ctrl+'
export const altKeyCombo = isMac ? '⌥' : 'Alt+'
export const shiftKeyCombo = isMac ? '⇧' : 'Shift+'
export const modShiftCombo = isMac ? '⌘⇧' : 'Ctrl+Shift+'
export const modAltCombo = isMac ? '⌘⌥' : 'Ctrl+Alt+'
