export interface PanelProps {
  onOpenVariables?: () => void;
  onOpenHistory?: () => void;
}
