// How long ago a time was, in words of the interface's language.
import { useTranslation } from "react-i18next";
import { ageOf } from "./inboxRules";

export function useAgo(): (time: string | null) => string {
  const { t } = useTranslation("inbox");
  return (time) => {
    const age = ageOf(time, Date.now());
    return age.unit === "now" ? t("ago.now") : t(`ago.${age.unit}`, { count: age.count });
  };
}
