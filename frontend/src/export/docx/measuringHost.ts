// The hidden area of the page where the blocks holding formulas and diagrams are laid out to be
// measured and painted. The blocks go in batches of a few, each batch put in the page only when
// its first formula or diagram is painted, and contained, so that laying one batch out neither
// lays out the others nor waits for them. Blocks whose diagrams carry their own stylesheets go in
// a shadow root: a stylesheet joining or leaving the page makes the page restyle every element
// with all its rules, once per diagram, and nothing of the page's styles reaches a diagram.
import { imagefyTargets } from './docxImagefy'
import { nextTask } from '@/lib/nextTask'

export const BATCH_BLOCKS = 4

const HIDDEN = 'position:fixed;left:-99999px;top:0;width:1020px;visibility:hidden;pointer-events:none'
// A batch is as wide as the area; its own size and layout do not depend on what it holds.
const BATCH = 'display:block;width:1020px;height:0;contain:strict'

interface Batch {
  box: HTMLElement
  // Where the blocks are: the box itself, or its shadow root.
  inside: ParentNode
  // Settles once the batch is in the page.
  shown?: Promise<void>
}

export interface MeasuringHost {
  // The formulas and diagrams to paint, each once, in the order of the blocks.
  targets: Element[]
  // Settles once the batch of `target` is in the page. Batches come in the order they are asked
  // for, each in a task of its own after the one before it: the page gets a turn between two.
  open(target: Element): Promise<void>
  remove(): void
}

// Whether the block holds a diagram with a stylesheet of its own and no formula (a formula needs
// the page's styles).
const ownStyled = (block: Element) => block.querySelector('svg style') !== null && block.querySelector('.katex') === null

function batchesOf(blocks: Element[]): Batch[] {
  const out: Batch[] = []
  const open: Record<'page' | 'shadow', Batch | null> = { page: null, shadow: null }
  const counts = new Map<Batch, number>()
  for (const block of blocks) {
    const kind = ownStyled(block) ? 'shadow' : 'page'
    let batch = open[kind]
    if (!batch || counts.get(batch)! >= BATCH_BLOCKS) {
      const box = document.createElement('div')
      box.style.cssText = BATCH
      batch = { box, inside: kind === 'shadow' ? box.attachShadow({ mode: 'open' }) : box }
      open[kind] = batch
      counts.set(batch, 0)
      out.push(batch)
    }
    batch.inside.append(block)
    counts.set(batch, counts.get(batch)! + 1)
  }
  return out
}

// The hidden area for `blocks` (taken out of where they were), in the page but empty until opened.
export function measuringHost(blocks: Element[]): MeasuringHost {
  const host = document.createElement('div')
  host.setAttribute('aria-hidden', 'true')
  host.style.cssText = HIDDEN
  const batchOf = new Map<Element, Batch>()
  const targets: Element[] = []
  for (const batch of batchesOf(blocks))
    for (const target of imagefyTargets(batch.inside)) {
      batchOf.set(target, batch)
      targets.push(target)
    }
  document.body.append(host)
  let last: Promise<void> = Promise.resolve()
  return {
    targets,
    open(target) {
      const batch = batchOf.get(target)
      if (!batch) return Promise.resolve()
      batch.shown ??= last = last.then(async () => {
        await nextTask()
        host.append(batch.box)
      })
      return batch.shown
    },
    remove: () => host.remove(),
  }
}
