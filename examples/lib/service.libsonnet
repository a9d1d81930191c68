// Building blocks for a small web service: the labels every object carries,
// a container, and a deployment that keeps copies of the container running.
{
  // The port a container listens on unless told otherwise.
  defaultPort:: 8080,

  // The labels every object of application `app` carries.
  labels(app, tier="backend"):: { app: app, tier: tier },

  // A container named `name` that runs `image` and listens on `port`.
  container(name, image/*: string */, port=$.defaultPort):: {
    name: name,
    image: image,
    ports: [{ containerPort: port }],
  },

  // A deployment that keeps `replicas` copies of `container` running.
  deployment(name, container, replicas/*: number */=1):: {
    apiVersion: "apps/v1",
    kind: "Deployment",
    metadata: { name: name, labels: $.labels(name) },
    spec: {
      replicas: replicas,
      selector: { matchLabels: $.labels(name) },
      template: {
        metadata: { labels: $.labels(name) },
        spec: { containers: [container] },
      },
    },
  },
}
