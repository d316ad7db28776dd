// The messages between the page and the community builder's worker.
import type { CommunityBuilt, CommunityPage } from './communityBuild'
import type { DocxOptions } from './htmlToDocx'

export type ToCommunityWorker =
  | { kind: 'build'; markdown: string; options: DocxOptions }
  // What the page answered to the ask `id`.
  | { kind: 'answer'; id: number; value: unknown }

export type FromCommunityWorker =
  | { kind: 'ask'; id: number; what: keyof CommunityPage; args: unknown[] }
  | { kind: 'done'; built: CommunityBuilt }
  | { kind: 'failed'; message: string }
