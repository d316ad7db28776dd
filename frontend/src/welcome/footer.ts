// The release state the desk's footer shows, as the main screen hands it over.
export interface FooterStatus {
  version: string
  state: 'idle' | 'checking' | 'available' | 'uptodate' | 'error'
  latest: string
}

export function footerText(status: FooterStatus, t: (key: string, params?: Record<string, string>) => string): string {
  const version = status.version ? `v${status.version}` : ''
  const state =
    status.state === 'uptodate'
      ? t('welcome.desk.upToDate')
      : status.state === 'available'
        ? t('welcome.desk.newVersion', { v: status.latest })
        : status.state === 'checking'
          ? t('welcome.desk.checking')
          : ''
  return state ? `${version} · ${state}` : version
}
