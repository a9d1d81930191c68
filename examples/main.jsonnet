// The shop's front end, built from the service library.
local service = import "lib/service.libsonnet";

// What the shop runs, in one place.
local shop = {
  name: "shop-frontend",
  image: "registry.example/shop:1.4",
  // Copies kept running at all times.
  replicas: 3,
};
local tier = "frontend";

{
  deployment: service.deployment(shop.name, service.container(shop.name, shop.image), replicas=shop.replicas),
  labels: service.labels(shop.name, "frontend"),
  motd: "🛒 Welcome to " + shop.name,
}
