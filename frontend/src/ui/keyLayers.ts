// The layers over the page that take keys while open (dialogs, and popups drawn over a dialog),
// the newest last: only the newest one answers a key.
const layers: symbol[] = []

export function pushKeyLayer(name: string): symbol {
  const layer = Symbol(name)
  layers.push(layer)
  return layer
}

export function popKeyLayer(layer: symbol | null): void {
  const at = layer ? layers.indexOf(layer) : -1
  if (at >= 0) layers.splice(at, 1)
}

export function isTopKeyLayer(layer: symbol | null): boolean {
  return !!layer && layers[layers.length - 1] === layer
}
