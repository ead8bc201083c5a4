// The stacking scale of layers.css as numbers, for the Escape layers: a layer drawn above
// another also takes Escape before it. The frame itself (the tree's selection and filter)
// is the floor.
export const LAYER = Object.freeze({
  frame: 0,
  titlebar: 50,
  page: 200,
  db: 210,
  dbHelp: 220,
  projectDialog: 1000,
  variablesPage: 2100,
  drawer: 8000,
  sideDrawer: 9000,
  dialog: 10000,
  dialogOver: 10050,
  reader: 11000,
  drop: 12400,
  drag: 12500,
  help: 13000,
  popup: 14000,
  tour: 15000,
  welcome: 20000,
  splash: 60000,
});

export type LayerName = keyof typeof LAYER;
