// Release versions as the release service tags them ("v0.8.0", "0.8.0-beta") against the
// application's own ("0.7.7").

// One leading "v" or "V" removed, surrounding blanks trimmed.
export function normalizeVersion(version: string): string {
  const trimmed = version.trim()
  return (trimmed.startsWith('v') || trimmed.startsWith('V') ? trimmed.slice(1) : trimmed).trim()
}

// Each dot-separated part counts by its leading digits (none: 0), so "7-beta" reads 7 and "rc1" 0.
function versionParts(version: string): number[] {
  return normalizeVersion(version)
    .split('.')
    .map((part) => {
      const digits = /^\d+/.exec(part)
      return digits ? Number(digits[0]) : 0
    })
}

// The sign of a against b, part by part over the longer list; a missing part counts 0.
export function compareVersions(a: string, b: string): number {
  const left = versionParts(a)
  const right = versionParts(b)
  for (let i = 0; i < Math.max(left.length, right.length); i++) {
    const diff = (left[i] ?? 0) - (right[i] ?? 0)
    if (diff !== 0) return Math.sign(diff)
  }
  return 0
}
