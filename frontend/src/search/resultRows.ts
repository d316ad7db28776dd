// The result list as a screen reader walks it: the focus stays in the panel's input, which names
// the selected row (by these ids) as its active one.
export const RESULTS_ID = 'tv-sh-results'
export const rowId = (index: number): string => `tv-sh-row-${index}`
